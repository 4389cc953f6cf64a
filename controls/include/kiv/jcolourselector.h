// The program's colour selector component: a saturation-and-brightness square with a hue strip,
// component sliders, a preview that drags out as a colour, text buttons for the sliders' number
// format and the swatches, and a grid of swatch buttons. Every colour change goes out through
// its change broadcaster. Callers include JUCE's GUI module themselves.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

namespace kiv::controls {

class JColourComponentSlider;
class ColourTextButton;
class JColourSpaceView;
class JHueSelectorComp;
class ColourDisplayComp;
class SwatchComponent;

class JColourSelector : public juce::Component,
                        public juce::ChangeBroadcaster,
                        public juce::Slider::Listener,
                        public juce::Button::Listener {
public:
    enum Flags {
        showAlpha = 1,
        showDisplay = 2,
        showSliders = 4,
        showColourSpace = 8,
        showButtons = 16,
    };
    // Display modes of the component sliders' text.
    enum Mode { mode255 = 1, modeUnit = 2, modeHex = 3 };
    // Button ids.
    enum ButtonId { button255 = 1, buttonUnit, buttonHex, buttonStore, buttonLoad, buttonSave };

    JColourSelector(int flags, int edgeGap, int colourSpaceGap);
    ~JColourSelector() override;

    virtual int getNumSwatches() const { return 0; }
    virtual juce::Colour getSwatchColour(int) const { return juce::Colours::black; }
    virtual void setSwatchColour(int, const juce::Colour&) {}
    virtual void buttonStateChanged(juce::Button*) override {}
    void buttonClicked(juce::Button* button) override;
    void sliderValueChanged(juce::Slider* slider) override;

    juce::Colour getCurrentColour() const { return colour_; }
    // From outside: a different colour is taken (opaque unless showAlpha) without a change
    // message.
    void setCurrentColour(juce::Colour c);
    // Brings the parts in line with the colour; sends a change message unless quiet.
    void update();

    int getFlags() const { return flags_; }
    bool showsAlpha() const { return (flags_ & showAlpha) != 0; }
    // The colour with alpha forced to opaque unless the alpha slider is shown.
    juce::Colour withAlphaRule(juce::Colour c) const;
    // Makes c the current colour from one of the selector's own parts (a change message goes
    // out); nothing when it is the current colour.
    void takeColour(juce::Colour c);
    void setHSB(float h, float s, float b);

    int getDisplayMode() const { return displayMode_; }
    bool isStoreMode() const { return storeMode_ != 0; }
    void setEmbedded(bool on) { embedded_ = on; }
    bool isEmbedded() const { return embedded_; }
    void setQuiet() { quiet_ = 1; }
    int getEdgeGap() const { return edgeGap_; }
    int getTopSpace() const { return topSpace_; }

    float hue = 0, saturation = 0, brightness = 1;

    // The component slider of a channel 0..3 (red, green, blue, alpha), the text button of an
    // id, the swatch components in order; null or empty when not made.
    JColourComponentSlider* getSlider(int channel) const;
    ColourTextButton* getButton(int id) const;
    const std::vector<std::unique_ptr<SwatchComponent>>& getSwatchComponents() const { return swatches_; }
    JColourSpaceView* getColourSpace() const { return colourSpace_.get(); }
    JHueSelectorComp* getHueStrip() const { return hueStrip_.get(); }
    ColourDisplayComp* getColourDisplay() const { return display_.get(); }

    // A swatch was pressed: stores the colour in store mode, else takes the swatch's colour.
    void swatchPressed(int index);

    // Chooses a swatch file to load (save false) or to save to; false when cancelled.
    // Replaceable (tests); null restores the toolkit's file chooser.
    using FileChooser = std::function<bool(bool save, juce::File& file)>;
    static void setFileChooser(FileChooser chooser);

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;

protected:
    void refreshSliderTexts();

private:
    void recomputeHSB();
    // A different colour becomes the current one; quiet: no change message for it.
    void store(juce::Colour c, char quiet);
    void setMode(int id);

    juce::Colour colour_{juce::Colours::white};
    std::unique_ptr<JColourComponentSlider> sliders_[4];
    std::unique_ptr<ColourTextButton> buttons_[6];
    std::unique_ptr<JColourSpaceView> colourSpace_;
    std::unique_ptr<JHueSelectorComp> hueStrip_;
    std::unique_ptr<ColourDisplayComp> display_;
    std::vector<std::unique_ptr<SwatchComponent>> swatches_;
    juce::Point<int> dragOrigin_;
    int flags_;
    int topSpace_ = 0;
    int edgeGap_;
    int displayMode_;
    char storeMode_ = 0;
    bool embedded_ = false;
    char quiet_ = 0;
};

// The selector over the process-wide swatch palette.
class ColourSelectorWithSwatches : public JColourSelector {
public:
    ColourSelectorWithSwatches(int flags, int edgeGap, int colourSpaceGap);
    ~ColourSelectorWithSwatches() override;
    int getNumSwatches() const override;
    juce::Colour getSwatchColour(int index) const override;
    void setSwatchColour(int index, const juce::Colour& colour) override;
};

class JColourComponentSlider : public juce::Slider {
public:
    explicit JColourComponentSlider(JColourSelector& owner, const juce::String& name);
    double getValueFromText(const juce::String& text) override;
    juce::String getTextFromValue(double value) override;

private:
    JColourSelector& owner_;
};

class ColourTextButton : public juce::TextButton {
public:
    ColourTextButton(int id, const juce::String& text);
    ~ColourTextButton() override;
    int getId() const { return id_; }

    class ColourTextButtonLookAndFeel : public juce::LookAndFeel_V4 {
    public:
        juce::Font getTextButtonFont(juce::TextButton&, int) override;
    };

private:
    int id_;
    std::unique_ptr<ColourTextButtonLookAndFeel> lookAndFeel_;
};

class JColourSpaceView : public juce::Component {
public:
    JColourSpaceView(JColourSelector& owner, int gap);
    ~JColourSpaceView() override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    // Re-positions the marker after the hue or the colour changed.
    void updateIfNeeded();
    juce::Component& marker() { return *marker_; }

private:
    JColourSelector& owner_;
    float lastHue_ = 0;
    std::unique_ptr<juce::Component> marker_;
    int gap_;
};

class JHueSelectorComp : public juce::Component {
public:
    JHueSelectorComp(JColourSelector& owner, int gap);
    ~JHueSelectorComp() override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    juce::Component& marker() { return *marker_; }

private:
    JColourSelector& owner_;
    std::unique_ptr<juce::Component> marker_;
    int gap_;
};

class ColourDisplayComp : public juce::Component {
public:
    explicit ColourDisplayComp(JColourSelector& owner) : owner_(owner) {}
    void paint(juce::Graphics& g) override;
    void mouseDrag(const juce::MouseEvent& e) override;

private:
    JColourSelector& owner_;
};

class SwatchComponent : public juce::Component {
public:
    SwatchComponent(JColourSelector& owner, int index);
    void paint(juce::Graphics& g) override;
    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    int getIndex() const { return index_; }

private:
    JColourSelector& owner_;
    int index_;
    char hover_ = 0;
};

// A 16 x 16 image of the colour framed in black.
juce::Image colour_box_image(juce::Colour c);

}  // namespace kiv::controls
