/*
 * Supplies the parts a font chooser is built from: shared colours, a list model over strings, a
 * list box and a size slider. A character typed in the list box goes to its model, which finds the
 * row; selecting that row comes back through the model's selectedRowsChanged and on to its
 * listeners. A selection made by selectText stays silent, so listeners don't take it for a user's
 * choice. The colours live in one shared object, which reads them when it is made and again on
 * each initColors.
 */
#include "fontpanel/fontpanel_widgets.h"

#include <cmath>

#include "kiv/jcolor.h"
#include "kiv/symbol.h"

namespace kiv::toolkit::fontpanel {
namespace {

// The clamp comes before the scaling because a value such as 1.2 would give 306 and wrap to 50 in
// eight bits. 0.5 gives 128.
juce::uint8 channel(double c)
{
    return static_cast<juce::uint8>(std::lround(juce::jlimit(0.0, 1.0, c) * 255.0));
}

juce::Colour interface_colour(const char* id, juce::Colour fallback)
{
    t_jrgba c{};
    if (jcolor_getcolor(gensym(id), &c, nullptr) != 0)
        return fallback;
    return juce::Colour(channel(c.red), channel(c.green), channel(c.blue), channel(c.alpha));
}

bool one_character_repeated(const juce::String& text)
{
    if (text.isEmpty())
        return false;
    const juce::juce_wchar first = text[0];
    for (int i = 1; i < text.length(); ++i)
        if (text[i] != first)
            return false;
    return true;
}

}  // namespace

FontPanelColorProvider* FontPanelColorProvider::instance = nullptr;

// Made on first use and deleted by JUCE at shutdown; the destructor clears the pointer, so nothing
// else should own or delete the object.
FontPanelColorProvider& FontPanelColorProvider::getInstance()
{
    if (!instance)
        instance = new FontPanelColorProvider;
    return *instance;
}

void FontPanelColorProvider::initColors()
{
    background = interface_colour("toolbar_background_active", juce::Colour(0xffe0e0e0));
    stripe = interface_colour("refbar_stripe2", juce::Colour(0xffd0d0d0));
    text = interface_colour("kivwindow_posttext", juce::Colours::black);
    selection = interface_colour("inspector_selectedrow", juce::Colour(0xff9cc2ff));
}

// An empty display function is replaced because paintListBoxItem calls it unchecked. Only the
// model changes here: the list box learns of a new row count through its own updateContent.
void StringArrayListBoxModel::setItems(const juce::StringArray& items, Display display)
{
    items_ = items;
    display_ = display ? std::move(display) : NullTranslator;
}

void StringArrayListBoxModel::selectText(const juce::String& text)
{
    // The earlier state is put back, not simply false, so that a caller who has already set
    // setSuppressed(true) stays suppressed.
    const bool was = suppress_;
    suppress_ = true;
    list_.deselectAllRows();
    const int row = items_.indexOf(text);
    if (row >= 0) {
        list_.selectRow(row);
        list_.scrollToEnsureRowIsOnscreen(row);
    }
    suppress_ = was;
}

// Searches in a circle from the selected row, or from row 0 without a selection. With Arial,
// Courier, Cambria and Courier selected, "c" moves to Cambria and "cc" then wraps past Arial to
// Courier, while "co" stays on Courier because the current row is tested first. Without a match
// the starting row is returned.
int StringArrayListBoxModel::findNextRowClosestToString(const juce::String& typed) const
{
    const int rows = items_.size();
    if (rows == 0)
        return -1;
    int start = list_.getLastRowSelected();
    if (start < 1)
        start = 0;
    juce::String text = typed;
    // One letter typed again and again steps through the items beginning with it.
    const bool stepping = one_character_repeated(text);
    if (stepping)
        text = text.substring(0, 1);
    else if (items_[start].startsWithIgnoreCase(text))
        return start;
    for (int i = 1; i < rows; ++i) {
        const int row = (start + i) % rows;
        if (items_[row].startsWithIgnoreCase(text))
            return row;
    }
    return start;
}

void StringArrayListBoxModel::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    // JUCE may also ask for rows past the last item, to fill the empty part of the list.
    if (row < 0 || row >= items_.size())
        return;
    const auto& colours = FontPanelColorProvider::getInstance();
    if (selected)
        g.fillAll(colours.selection);
    g.setColour(colours.text);
    g.setFont(font_);
    g.drawText(display_(items_[row]), 4, 0, width, height, juce::Justification::centredLeft, true);
}

void StringArrayListBoxModel::selectedRowsChanged(int lastRowSelected)
{
    if (suppress_)
        return;
    const juce::String item = lastRowSelected >= 0 && lastRowSelected < items_.size() ? items_[lastRowSelected]
                                                                                       : juce::String();
    listeners_.call([this, &item](Listener& l) { l.onIemSelected(this, item); });
}

FontPanelListBox::FontPanelListBox() : juce::ListBox({}, nullptr)
{
    setMultipleSelectionEnabled(false);
    setOutlineThickness(2);
}

bool FontPanelListBox::keyPressed(const juce::KeyPress& key)
{
    // The subtraction is unsigned, so the gap stays right when the millisecond counter wraps to
    // zero.
    const juce::uint32 now = clock();
    if (now - last_key_ > 1000)
        typed_.clear();
    last_key_ = now;
    const juce::juce_wchar c = key.getTextCharacter();
    const bool printable = c >= ' ' && c != 0x7f && !key.getModifiers().isCommandDown() &&
                           !key.getModifiers().isCtrlDown() && !key.getModifiers().isAltDown();
    if (!printable)
        return juce::ListBox::keyPressed(key);
    auto* model = dynamic_cast<StringArrayListBoxModel*>(getModel());
    if (!model)
        return true;
    typed_ += juce::String::charToString(c);
    const int row = model->findNextRowClosestToString(typed_);
    if (row >= 0) {
        selectRow(row);
        scrollToEnsureRowIsOnscreen(row);
    }
    return true;
}

void FontPanelListBox::focusGained(FocusChangeType)
{
    setColour(juce::ListBox::outlineColourId, FontPanelColorProvider::getInstance().selection);
    repaint();
}

void FontPanelListBox::focusLost(FocusChangeType)
{
    setColour(juce::ListBox::outlineColourId, FontPanelColorProvider::getInstance().background);
    repaint();
}

FontPanelSlider::FontPanelSlider() : juce::Slider(juce::Slider::LinearVertical, juce::Slider::NoTextBox)
{
    setRange(1.0, 100.0, 1.0);
    setWantsKeyboardFocus(true);
    setMouseClickGrabsKeyboardFocus(true);
    setLookAndFeel(&FontPanelColorProvider::getInstance());
}

bool FontPanelSlider::keyPressed(const juce::KeyPress& key)
{
    const double whole = std::floor(getValue());
    if (key.getKeyCode() == juce::KeyPress::upKey) {
        setValue(whole + 1, juce::sendNotificationAsync);
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::downKey) {
        // At the lowest size the key is left unhandled and can go on to the parent.
        if (whole <= 1)
            return false;
        setValue(whole - 1, juce::sendNotificationAsync);
        return true;
    }
    return false;
}

void FontPanelSlider::paint(juce::Graphics& g)
{
    juce::Slider::paint(g);
    const auto& colours = FontPanelColorProvider::getInstance();
    g.setColour(hasKeyboardFocus(true) ? colours.selection : colours.background);
    g.drawRect(getLocalBounds(), 2);
}

}  // namespace kiv::toolkit::fontpanel
