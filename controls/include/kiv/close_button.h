// The small circular button with a cross that closes a bar or popup, and the "closebutton" box
// whose every view shows one, coloured by the box and announcing clicks to the box's clients.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "kiv/types.h"

namespace kiv::controls {

// Sends its box the private message "click".
class CloseButtonBoxListener : public juce::Button::Listener {
public:
    explicit CloseButtonBoxListener(object* box) : box_(box) {}
    void buttonClicked(juce::Button*) override;
    object* box() const { return box_; }

private:
    object* box_;
};

// Paints a filled circle and a cross: in its box's "bgcolor" and "color" when it has a box
// listener, else in the theme's toolbar colours.
class CloseButton : public juce::Button {
public:
    explicit CloseButton(const juce::String& name);
    ~CloseButton() override;

    // Takes the listener, deleting one it held before, and listens with it.
    void setBoxListener(std::unique_ptr<CloseButtonBoxListener> listener);
    CloseButtonBoxListener* getBoxListener() const { return boxListener_.get(); }

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

private:
    std::unique_ptr<CloseButtonBoxListener> boxListener_;
};

}  // namespace kiv::controls

// Registers the "closebutton" box class.
void closebutton_initclass();
