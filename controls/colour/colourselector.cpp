// The colour selector: construction, updates, layout, sliders and text buttons.
#include "kiv/jcolourselector.h"

#include <algorithm>
#include <cmath>

#include "kiv/jcolor.h"
#include "kiv/jcolorpanel.h"
#include "kiv/fileref.h"
#include "kiv/jrgba_juce.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "kiv/juce_text.h"

namespace kiv::controls {
namespace {

// The sliders' text format, kept for the whole run.
int s_displayMode = JColourSelector::modeUnit;

// The chooser is built on the first call and shared by every selector. The reference lets
// setFileChooser() replace it in place.
JColourSelector::FileChooser& file_chooser()
{
    static JColourSelector::FileChooser chooser;
    return chooser;
}

// An installed chooser replaces the native dialog completely and its result is passed straight on.
// Without one, the native dialog starts in the documents folder. Here `file` is written only when
// a file was chosen, so a cancelled dialog leaves it as it was.
bool choose_file(bool save, juce::File& file)
{
    if (file_chooser())
        return file_chooser()(save, file);
    const juce::File start = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
    juce::FileChooser chooser(kiv::utf8_string(str_tr(save ? "Save Swatches" : "Load Swatches")),
                              save ? start.getChildFile("untitled.kivswatches") : start, "*.kivswatches;*.json");
    const bool chosen = save ? chooser.browseForFileToSave(true) : chooser.browseForFileToOpen();
    if (chosen)
        file = chooser.getResult();
    return chosen;
}

// The kernel's folder and name of a file; false when the folder is unknown.
bool kernel_place(const juce::File& file, short* path, char* name)
{
    return path_frompathname(file.getFullPathName().toRawUTF8(), path, name) == 0;
}

// Looks the colour up by its id at each call, so a repaint picks up a changed interface colour. An
// unknown id gives the fallback.
juce::Colour interface_colour(const char* id, juce::Colour fallback)
{
    t_jrgba c;
    if (jcolor_getcolor(gensym(id), &c, nullptr) != 0)
        return fallback;
    return kiv::graphics::to_juce_colour(c);
}

juce::String tr(const char* text)
{
    return kiv::utf8_string(str_tr(text));
}

}  // namespace

// The parts are built according to `flags`, and a part left out stays a null pointer that the
// other methods test for. displayMode_ starts from the shared s_displayMode, so a new selector
// opens in the text format last chosen in another one.
JColourSelector::JColourSelector(int flags, int edgeGap, int colourSpaceGap)
    : flags_(flags), edgeGap_(edgeGap), displayMode_(s_displayMode)
{
    recomputeHSB();
    if (flags_ & showSliders) {
        const char* names[4] = {"red", "green", "blue", "alpha"};
        for (int i = 0; i < 4; ++i) {
            sliders_[i] = std::make_unique<JColourComponentSlider>(*this, tr(names[i]));
            addAndMakeVisible(*sliders_[i]);
            sliders_[i]->addListener(this);
        }
        // The alpha slider is hidden rather than left out, because update() and
        // sliderValueChanged() index all four sliders once the first one exists.
        sliders_[3]->setVisible(showsAlpha());
    }
    if (flags_ & showColourSpace) {
        colourSpace_ = std::make_unique<JColourSpaceView>(*this, colourSpaceGap);
        hueStrip_ = std::make_unique<JHueSelectorComp>(*this, colourSpaceGap);
        addAndMakeVisible(*colourSpace_);
        addAndMakeVisible(*hueStrip_);
    }
    if (flags_ & showButtons) {
        const juce::String texts[6] = {"0-255", "0-1", "hex", tr("store"), tr("load"), tr("save")};
        for (int id = button255; id <= buttonSave; ++id) {
            // A button's id is one higher than its slot here and in `texts`, as in getButton().
            auto& b = buttons_[id - 1];
            b = std::make_unique<ColourTextButton>(id, texts[id - 1]);
            // The three format buttons and "store" keep an on/off state. "load" and "save" are
            // plain push buttons.
            b->setClickingTogglesState(id <= buttonStore);
            addAndMakeVisible(*b);
            b->addListener(this);
        }
        // A display mode has the same number as the id of its button. This step must follow the
        // loop: the notification runs buttonClicked() and through it setMode(), which uses the
        // three format buttons without testing them for null.
        if (ColourTextButton* current = getButton(displayMode_))
            current->setToggleState(true, juce::sendNotification);
    }
    if (flags_ & showDisplay) {
        display_ = std::make_unique<ColourDisplayComp>(*this);
        addAndMakeVisible(*display_);
    }
    update();
}

JColourSelector::~JColourSelector()
{
    // sendChangeMessage() delivers later, so a change still waiting would be lost with the
    // selector. It is handed to the listeners now.
    dispatchPendingMessages();
    for (auto& s : sliders_)
        if (s)
            s->removeListener(this);
    for (auto& b : buttons_)
        if (b)
            b->removeListener(this);
}

// Gives null for a channel outside 0 to 3 and for a selector built without sliders.
JColourComponentSlider* JColourSelector::getSlider(int channel) const
{
    return channel >= 0 && channel < 4 ? sliders_[channel].get() : nullptr;
}

// Gives null for an unknown id and for a selector built without buttons, so callers that can't
// rule these out test the result.
ColourTextButton* JColourSelector::getButton(int id) const
{
    return id >= button255 && id <= buttonSave ? buttons_[id - 1].get() : nullptr;
}

// Without an alpha channel on show, each colour kept is made opaque. Otherwise it could carry a
// transparency that the user can neither see nor change.
juce::Colour JColourSelector::withAlphaRule(juce::Colour c) const
{
    return showsAlpha() ? c : c.withAlpha(static_cast<juce::uint8>(255));
}

void JColourSelector::recomputeHSB()
{
    colour_.getHSB(hue, saturation, brightness);
}

// The common path of setCurrentColour() and takeColour(). The early return also ends the round
// trip through the sliders: update() sets them, their later callback comes back here with the same
// colour, and nothing more happens. quiet_ has to be set before update(), which reads and clears
// it.
void JColourSelector::store(juce::Colour c, char quiet)
{
    if (c == colour_)
        return;
    colour_ = withAlphaRule(c);
    recomputeHSB();
    quiet_ = quiet;
    update();
}

// For colours set by the program: the parts follow, but listeners get no change message.
void JColourSelector::setCurrentColour(juce::Colour c)
{
    store(c, 1);
}

// For colours the user picks with a slider or a swatch: listeners are told.
void JColourSelector::takeColour(juce::Colour c)
{
    store(c, 0);
}

// Keeps the three values as given instead of deriving them from colour_. With brightness 0 every
// hue gives the same black, and reading it back would return hue 0, so the hue marker would jump
// to the top while the user drags through black.
void JColourSelector::setHSB(float h, float s, float b)
{
    hue = h;
    saturation = s;
    brightness = b;
    colour_ = withAlphaRule(juce::Colour(h, s, b, colour_.getFloatAlpha()));
    quiet_ = 0;
    update();
}

// Brings the parts in line with colour_ and the HSB values, then tells the listeners unless quiet_
// is set. quiet_ holds for one update only.
void JColourSelector::update()
{
    if (sliders_[0]) {
        const juce::uint8 values[4] = {colour_.getRed(), colour_.getGreen(), colour_.getBlue(), colour_.getAlpha()};
        // The values take effect at once and only the callbacks come later, so
        // sliderValueChanged() finds all four already set. With immediate callbacks the first one
        // would mix the new red with the old green, blue and alpha.
        for (int i = 0; i < 4; ++i)
            sliders_[i]->setValue(values[i], juce::sendNotificationAsync);
    }
    if (colourSpace_) {
        // The hue strip is created together with the colour space, so one test covers both. Its
        // own picture is the same for every colour, so calling resized() to move the marker is
        // enough.
        colourSpace_->updateIfNeeded();
        hueStrip_->resized();
    }
    // Repaints just the band at the top that holds the display. topSpace_ comes from the last
    // resized().
    if (display_)
        repaint(0, edgeGap_, getWidth(), topSpace_ - edgeGap_);
    if (quiet_)
        quiet_ = 0;
    else
        sendChangeMessage();
}

// Rebuilds the colour from all four sliders, whichever of them moved. The hidden alpha slider
// takes part with the value that update() gave it.
void JColourSelector::sliderValueChanged(juce::Slider*)
{
    if (!sliders_[0])
        return;
    auto channel = [this](int i) { return static_cast<juce::uint8>(static_cast<int>(sliders_[i]->getValue())); };
    takeColour(juce::Colour(channel(0), channel(1), channel(2), channel(3)));
}

// Only the text format has changed, not the values, so the texts are made again without setting
// the sliders.
void JColourSelector::refreshSliderTexts()
{
    for (auto& s : sliders_)
        if (s && s->isVisible())
            s->updateText();
}

// Makes the format buttons act as a radio group and requires that they exist. The others are
// switched off without a notification: buttonClicked() would otherwise see a format button that is
// off and switch it on again.
void JColourSelector::setMode(int id)
{
    for (int other = button255; other <= buttonHex; ++other)
        if (other != id)
            getButton(other)->setToggleState(false, juce::dontSendNotification);
    displayMode_ = std::max(1, id);
    // Selectors built later start in this format. Those already open keep their own.
    s_displayMode = displayMode_;
    refreshSliderTexts();
}

void JColourSelector::buttonClicked(juce::Button* button)
{
    auto* b = dynamic_cast<ColourTextButton*>(button);
    if (!b)
        return;
    const int id = b->getId();
    if (id >= button255 && id <= buttonHex) {
        // The click has already toggled the button. If it is now off, the user clicked the current
        // format, and it is switched back on so that one format stays selected.
        if (b->getToggleState())
            setMode(id);
        else
            b->setToggleState(true, juce::dontSendNotification);
    } else if (id == buttonStore) {
        // Store mode follows the button, and the next press on a swatch then stores instead of
        // picks. Leaving it repaints, because a swatch under the mouse draws an extra outline in
        // this mode.
        storeMode_ = b->getToggleState() ? 1 : 0;
        if (!storeMode_)
            repaint();
    } else if (id == buttonLoad) {
        juce::File file;
        short path = 0;
        char name[MAX_PATH_CHARS] = "";
        // Each test runs only if the one before succeeded. A cancelled dialog, an unknown folder
        // or an unreadable file ends here with the palette as it was.
        if (choose_file(false, file) && kernel_place(file, &path, name) && swatches_read(name, path) == 0) {
            // swatches_read() does not mark the palette as changed. The mark is set here so that
            // the loaded colours are written to the preferences at shutdown.
            swatches_setdirty(1);
            // Sends a change message too, although the current colour is the same.
            update();
            repaint();
        }
    } else if (id == buttonSave) {
        juce::File file;
        short path = 0;
        char name[MAX_PATH_CHARS] = "";
        if (choose_file(true, file) && kernel_place(file, &path, name))
            swatches_write(name, path);
    }
}

// In store mode a press writes the current colour into the swatch and ends the mode, so each click
// on "store" serves one swatch. Otherwise the press picks the swatch's colour.
void JColourSelector::swatchPressed(int index)
{
    if (storeMode_) {
        storeMode_ = 0;
        // The notification leads back to buttonClicked(), which sees the button off, confirms
        // storeMode_ as 0 and repaints.
        if (ColourTextButton* store = getButton(buttonStore))
            store->setToggleState(false, juce::sendNotification);
        setSwatchColour(index, withAlphaRule(colour_));
        if (index >= 0 && index < static_cast<int>(swatches_.size()))
            swatches_[static_cast<size_t>(index)]->repaint();
        return;
    }
    takeColour(getSwatchColour(index));
}

// Applies to all selectors. An empty chooser brings the native dialog back.
void JColourSelector::setFileChooser(FileChooser chooser)
{
    file_chooser() = std::move(chooser);
}

void JColourSelector::paint(juce::Graphics& g)
{
    g.fillAll(interface_colour("toolbar_background_active", juce::Colours::lightgrey));
    if (sliders_[0]) {
        g.setFont(juce::Font(11.0f));
        g.setColour(interface_colour("kivwindow_posttext", juce::Colours::black));
        for (int i = 3; i >= 0; --i) {
            const auto& s = sliders_[i];
            if (!s->isVisible())
                continue;
            // The label is drawn by the selector, right-aligned and ending 8 pixels before its
            // slider.
            g.drawText(s->getName() + ":", 0, s->getY(), s->getX() - 8, s->getHeight(),
                       juce::Justification::centredRight, false);
        }
    }
    // A selector embedded in another view has no border, and mouseDrag() does not move it.
    if (!embedded_) {
        g.setColour(juce::Colours::black);
        g.drawRect(getLocalBounds(), 1);
    }
}

// Reserves the rows for swatches, buttons, sliders and display first and gives the colour space
// the height that is left. Example for 300 by 420 with a gap of 4, 56 swatches and alpha: swatches
// 162, buttons 24, sliders 92, top 38, so the colour space is 420 - 38 - 92 - 162 - 4 - 24 = 100
// high.
void JColourSelector::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int g = edgeGap_;
    const int count = getNumSwatches();
    // Eight swatches to a row of 22 pixels, rounded up: 56 swatches take 7 rows, 57 would take 8.
    const int swatchSpace = count > 0 ? 22 * ((count + 7) / 8) + 2 * g : 0;
    const int n = showsAlpha() ? 4 : 3;
    const int sliderSpace = (flags_ & showSliders) ? std::min(22 * n + g, proportionOfHeight(0.3f)) : 0;
    const int buttonSpace = (flags_ & showButtons) ? g + 20 : 0;
    topSpace_ = (flags_ & showDisplay) ? std::min(2 * g + 30, proportionOfHeight(0.2f)) : g;
    int y = topSpace_;
    if (colourSpace_) {
        // At width 300 and a gap of 4 this is 45. The colour space is then 247 wide and ends at
        // 251, and the hue strip fills 255 to 296.
        const int hueWidth = std::min(50, proportionOfWidth(0.15f));
        colourSpace_->setBounds(g, y, w - hueWidth - g - 4,
                                h - topSpace_ - sliderSpace - swatchSpace - g - buttonSpace);
        hueStrip_->setBounds(colourSpace_->getRight() + 4, y, w - g - (colourSpace_->getRight() + 4),
                             colourSpace_->getHeight());
        // The sliders start below the colour space. Without one, y stays at topSpace_ and they
        // move up to the top.
        y = h - swatchSpace - buttonSpace - sliderSpace - g;
    }
    // The lower limit of 4 keeps the sliders at least 2 pixels high in a very small selector, as 2
    // are taken off for spacing.
    const int sliderHeight = std::max(4, sliderSpace / n);
    if (sliders_[0])
        for (int i = 0; i < n; ++i) {
            sliders_[i]->setBounds(proportionOfWidth(0.2f), y, proportionOfWidth(0.72f), sliderHeight - 2);
            y += sliderHeight;
        }
    if (buttons_[0]) {
        y += g;
        // The format buttons are placed from the left edge, the store, load and save buttons from
        // the right, so extra width opens between the two groups.
        const int r = w - 2 * g;
        buttons_[0]->setBounds(2 * g, y, 47, 20);
        buttons_[1]->setBounds(2 * g + 50, y, 37, 20);
        buttons_[2]->setBounds(2 * g + 90, y, 37, 20);
        buttons_[3]->setBounds(r - 150, y, 47, 20);
        buttons_[4]->setBounds(r - 100, y, 47, 20);
        buttons_[5]->setBounds(r - 50, y, 47, 20);
        y += buttonSpace;
    }
    if (display_)
        display_->setBounds(2 * g, 2 * g, w - 4 * g, topSpace_ - 4 * g);
    // The swatches are made here and not in the constructor, because their number comes from
    // getNumSwatches(): a virtual call in a base constructor does not reach the derived class's
    // version.
    if (static_cast<int>(swatches_.size()) != count) {
        swatches_.clear();
        for (int i = 0; i < count; ++i) {
            swatches_.push_back(std::make_unique<SwatchComponent>(*this, i));
            addAndMakeVisible(*swatches_.back());
        }
    }
    // Columns share the width left after a margin of 8 on both sides. At width 300 a column is 35
    // wide, so swatch 9 (row 1, column 1) lies at x = 8 + 35 + 2 = 45 and is 31 wide.
    const int cw = (w - 16) / 8;
    y += g;
    for (int i = 0; i < count; ++i)
        swatches_[static_cast<size_t>(i)]->setBounds(8 + (i % 8) * cw + 2, y + (i / 8) * 22 + 2, cw - 4, 18);
}

void JColourSelector::mouseDown(const juce::MouseEvent&)
{
    dragOrigin_ = getPosition();
}

void JColourSelector::mouseDrag(const juce::MouseEvent& e)
{
    // Adds the whole offset to the position at the press, so rounding or skipped events don't add
    // up over a long drag.
    if (!embedded_)
        setTopLeftPosition(dragOrigin_ + e.getOffsetFromDragStart());
}

ColourSelectorWithSwatches::ColourSelectorWithSwatches(int flags, int edgeGap, int colourSpaceGap)
    : JColourSelector(flags, edgeGap, colourSpaceGap)
{
    setOpaque(true);
    setWantsKeyboardFocus(true);
    setBroughtToFrontOnMouseClick(true);
    setMouseClickGrabsKeyboardFocus(true);
    setName("Colour");
    // Setting the size runs resized(). From this constructor it uses this class's
    // getNumSwatches(), so the swatches are made at this point.
    setSize(300, 420);
}

ColourSelectorWithSwatches::~ColourSelectorWithSwatches() = default;

// The first call also loads the palette from the preferences. Because the layout asks for the
// count, this happens before a swatch is drawn.
int ColourSelectorWithSwatches::getNumSwatches() const
{
    return static_cast<int>(swatches_getcount());
}

juce::Colour ColourSelectorWithSwatches::getSwatchColour(int index) const
{
    return kiv::graphics::to_juce_colour(swatches_getcolor(index));
}

// The palette copies the colour and marks itself as changed, so it reaches the preferences at
// shutdown.
void ColourSelectorWithSwatches::setSwatchColour(int index, const juce::Colour& colour)
{
    const t_jrgba c = kiv::graphics::from_juce_colour(colour);
    swatches_setcolor(index, &c);
}

}  // namespace kiv::controls
