// Small widgets of toolbar controls: a check box whose text colour is a theme colour.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kiv::controls::toolbar {

class CheckBoxToggleButton : public juce::ToggleButton {
public:
    explicit CheckBoxToggleButton(const juce::String& text) : juce::ToggleButton(text) {}
    void paintButton(juce::Graphics& g, bool over, bool down) override;
    juce::String textColourName;
    juce::Font font;
    int idealWidth();
};

}  // namespace kiv::controls::toolbar
