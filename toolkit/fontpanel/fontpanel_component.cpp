/*
 * Builds and runs three columns: a family list, a style list, and a size column made of a field, a
 * list and a slider. A choice from any of these controls ends in handleFontChange, which compares
 * it with the remembered family, style and size and refreshes the controls whose part differs.
 * When asked to notify, it also writes the name and size to the application object, from where the
 * font panel object passes them to the targets. Selections from outside come in through
 * setSelection without notifying, so showing a target's font does not write it back.
 */
#include "fontpanel/fontpanel_component.h"

#include <algorithm>
#include <cstdio>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/jconvert.h"
#include "kiv/jfont.h"
#include "kiv/jgraphics_juce.h"
#include "kiv/symbol.h"
#include "kiv/juce_text.h"

namespace kiv::toolkit::fontpanel {
namespace {

// Also the height of the size field, so the size list starts one such row below the other two.
constexpr int kHeaderHeight = 26;

// Written as size_text writes whole sizes, without ".0", because its result is what gets looked up
// in this list.
const char* const kSizes[] = {"9", "10", "11", "12", "13", "14", "18", "24", "36", "48", "64", "72", "96", "144", "288"};

// Rounds to one decimal and drops a trailing ".0": 12 gives "12" and 10.5 stays "10.5". Zero or a
// negative size gives an empty text.
juce::String size_text(float size)
{
    if (size <= 0)
        return {};
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(size));
    juce::String s(text);
    return s.endsWith(".0") ? s.dropLastCharacters(2) : s;
}

// Asks JUCE for the typeface it finds for the family and returns that typeface's name, or the
// family itself when there is none.
juce::String typeface_family(const juce::String& family)
{
    juce::Font f(family, 12.0f, juce::Font::plain);
    auto typeface = f.getTypefacePtr();
    return typeface ? typeface->getName() : family;
}

// Does nothing while no application object is bound. The panel object is attached to that object,
// so a write here can reach it as "attr_modified".
void set_app_attr(const char* name, const atom& value)
{
    auto* app = static_cast<object*>(gensym("kiv")->binding);
    if (app)
        object_attr_setvalueof(app, gensym(name), 1, const_cast<atom*>(&value));
}

}  // namespace

FontPanelComponent::FontPanelComponent()
    : font_(kiv::utf8_string(systemfontsym()->name), 14.0f, juce::Font::plain)
{
    // Must run before the family model is filled below, which copies from all_families_.
    populateTypefaceNamesArrays();
    const char* const titles[] = {"Family", "Typeface", "Size"};
    for (int i = 0; i < 3; ++i) {
        headers_[i].setText(titles[i], juce::dontSendNotification);
        headers_[i].setFont(font_.boldened());
        addAndMakeVisible(headers_[i]);
        models_[i] = std::make_unique<StringArrayListBoxModel>(lists_[i], font_);
        models_[i]->addListener(this);
        lists_[i].setModel(models_[i].get());
        addAndMakeVisible(lists_[i]);
    }
    models_[0]->setItems(all_families_, &typeface_family);
    juce::StringArray sizes;
    for (const char* s : kSizes)
        sizes.add(s);
    models_[2]->setItems(sizes);
    // The models got their items after the lists were connected, so the lists have to be told to
    // read the rows again.
    for (auto& list : lists_)
        list.updateContent();

    size_field_.setFont(font_);
    // Editing starts on a single click, and losing the focus keeps the typed text instead of
    // discarding it.
    size_field_.setEditable(true, false, false);
    size_field_.setJustificationType(juce::Justification::centred);
    size_field_.setLookAndFeel(&FontPanelColorProvider::getInstance());
    size_field_.addListener(this);
    addAndMakeVisible(size_field_);
    slider_.addListener(this);
    addAndMakeVisible(slider_);

    // The arguments are minimum, maximum and preferred width. A negative preference is a share of
    // the total, so the family column asks for half.
    layout_.setItemLayout(0, 100, 2000, -0.5);
    layout_.setItemLayout(1, 50, 150, 150);
    layout_.setItemLayout(2, 40, 100, 100);
    initColors();
    // Setting the size calls resized(), so the column layout has to be in place by now.
    setSize(400, 300);
}

// models_ is declared after lists_ and so destroyed before it; without the reset the lists would
// still point to deleted models.
FontPanelComponent::~FontPanelComponent()
{
    size_field_.setLookAndFeel(nullptr);
    slider_.setLookAndFeel(nullptr);
    for (auto& list : lists_)
        list.setModel(nullptr);
}

void FontPanelComponent::populateTypefaceNamesArrays()
{
    kiv::graphics::init_system_fonts();
    all_families_ = juce::Font::findAllTypefaceNames();
    // Cleared first so that another call does not add the families twice.
    fixed_families_.clear();
    for (const auto& family : all_families_)
        if (jfont_isfixedwidth(family.toRawUTF8()))
            fixed_families_.add(family);
}

// The labels and lists keep copies of the colours, so this must run again for them to pick up
// changed colours.
void FontPanelComponent::initColors()
{
    const auto& c = FontPanelColorProvider::getInstance();
    for (juce::Label* label : {&headers_[0], &headers_[1], &headers_[2], &size_field_}) {
        label->setColour(juce::Label::textColourId, c.text);
        label->setColour(juce::Label::backgroundColourId, c.stripe);
        label->setColour(juce::Label::textWhenEditingColourId, c.text);
    }
    for (auto& list : lists_) {
        list.setColour(juce::ListBox::backgroundColourId, c.background);
        list.setColour(juce::ListBox::outlineColourId, c.background);
    }
    repaint();
}

void FontPanelComponent::setSelection(const juce::String& family, const juce::String& style, float size,
                                      bool fixedWidthOnly)
{
    // The filter goes first, so that the family list already holds the right rows when the family
    // is selected in it.
    setFixedWidthOnly(fixedWidthOnly);
    handleFontChange(family, style, size, false);
}

void FontPanelComponent::setFixedWidthOnly(bool only)
{
    if (only == fixed_only_)
        return;
    fixed_only_ = only;
    models_[0]->setItems(only ? fixed_families_ : all_families_);
    // Refreshing the rows can alter the list's selection; suppressing the model meanwhile keeps
    // that from counting as the user's choice.
    models_[0]->setSuppressed(true);
    lists_[0].updateContent();
    models_[0]->setSuppressed(false);
    lists_[0].repaint();
}

void FontPanelComponent::handleFontChange(const juce::String& family, const juce::String& style, float size,
                                          bool notify)
{
    // A proportional family chosen while only fixed-width ones may be: the kept font is sent
    // again and shown again.
    if (notify && fixed_only_ && family != family_ && !jfont_isfixedwidth(family.toRawUTF8())) {
        models_[0]->selectText(family_);
        // This does not recurse further: the family now equals family_, so the test above fails.
        handleFontChange(family_, style_, size_, true);
        return;
    }
    // Styles depend on the family, so the style list is refilled only here. The style is selected
    // again even when unchanged, because the rows under it were replaced and the next block skips
    // an equal style.
    if (family != family_) {
        const juce::StringArray styles = juce::Font::findAllTypefaceStyles(family);
        models_[1]->setItems(styles);
        models_[1]->setSuppressed(true);
        lists_[1].updateContent();
        models_[1]->setSuppressed(false);
        models_[0]->selectText(family);
        models_[1]->selectText(style);
        family_ = family;
    }
    if (style != style_) {
        style_ = style;
        models_[1]->selectText(style);
    }
    if (size != size_) {
        // Slider and field are set without notification, otherwise their listeners would call back
        // into this method.
        slider_.setValue(size, juce::dontSendNotification);
        const juce::String text = size_text(size);
        size_field_.setText(text, juce::dontSendNotification);
        models_[2]->selectText(text);
        size_ = size;
    }
    // Without notify only the display and the remembered values change.
    if (!notify)
        return;
    atom a;
    if (family_.isNotEmpty()) {
        juce::String name = family_;
        // Family and style are joined into one name: "Courier" with "Bold" gives "Courier Bold",
        // with "Regular" just "Courier".
        if (style_.isNotEmpty() && !style_.equalsIgnoreCase("Regular"))
            name << " " << style_;
        atom_setsym(&a, gensym(name.toRawUTF8()));
        set_app_attr("fontpanelfontname", a);
    }
    // Text that is not a number parses as 0, which empties the field but is not sent to the
    // application.
    if (size_ > 0) {
        atom_setfloat(&a, size_);
        set_app_attr("fontpanelfontsize", a);
    }
}

// The list that changed supplies its own part; the other two come from the remembered choice.
void FontPanelComponent::onIemSelected(StringArrayListBoxModel* model, const juce::String& item)
{
    if (model == models_[0].get())
        handleFontChange(item, style_, size_, true);
    else if (model == models_[1].get())
        handleFontChange(family_, item, size_, true);
    else if (model == models_[2].get())
        handleFontChange(family_, style_, item.getFloatValue(), true);
}

void FontPanelComponent::sliderValueChanged(juce::Slider* s)
{
    const auto value = static_cast<float>(s->getValue());
    // Compared as float, the type of size_, so a value that is already current is not sent again.
    if (value != size_)
        handleFontChange(family_, style_, value, true);
}

void FontPanelComponent::labelTextChanged(juce::Label* label)
{
    handleFontChange(family_, style_, label->getText().getFloatValue(), true);
}

// JUCE creates the text editor anew when editing starts, so its colours are set each time.
void FontPanelComponent::editorShown(juce::Label*, juce::TextEditor& editor)
{
    const auto& c = FontPanelColorProvider::getInstance();
    editor.setColour(juce::TextEditor::highlightColourId, c.selection);
    editor.setColour(juce::TextEditor::focusedOutlineColourId, c.selection);
    editor.setColour(juce::TextEditor::highlightedTextColourId, c.text);
    editor.setColour(juce::CaretComponent::caretColourId, c.text);
    editor.setJustification(juce::Justification::centred);
}

void FontPanelComponent::paint(juce::Graphics& g)
{
    g.fillAll(FontPanelColorProvider::getInstance().background);
}

void FontPanelComponent::resized()
{
    // Stands in for the size column: the layout manager gives it bounds, which are then divided
    // among field, list and slider.
    juce::Component dummy;
    juce::Component* columns[] = {&lists_[0], &lists_[1], &dummy};
    layout_.layOutComponents(columns, 3, 0, kHeaderHeight, getWidth(), getHeight() - kHeaderHeight, false, true);
    for (int i = 0; i < 3; ++i) {
        const int x = layout_.getItemCurrentPosition(i);
        headers_[i].setBounds(x + 4, 0, layout_.getItemCurrentAbsoluteSize(i), kHeaderHeight);
    }
    const juce::Rectangle<int> column = dummy.getBounds();
    const int x = column.getX(), y = column.getY(), w = column.getWidth(), h = column.getHeight();
    // For a column 100 wide and 274 high, t is 26 and m is 40: the field takes 100 by 26, the list
    // 60 by 248, and the slider 20 by 228 inside a 10-pixel margin. The max calls keep the
    // slider's size from going negative in a tiny column.
    const int t = std::min(h, kHeaderHeight);
    const int m = std::min(w, 40);
    size_field_.setBounds(x, y, w, t);
    slider_.setBounds(x + w - m + 10, y + t + 10, std::max(m, 20) - 20, std::max(h - t, 20) - 20);
    lists_[2].setBounds(x, y + t, w - m, h - t);
}

}  // namespace kiv::toolkit::fontpanel
