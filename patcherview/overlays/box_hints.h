// Hint tooltips of boxes in locked views.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kiv::patcherview {

class BoxComponent;
class PatcherComponent;

// In a locked view, the topmost box view under the pointer (boxes layer first, then the
// background layer) whose box has a hint and is not hidden, and in presentation is presented;
// else null.
BoxComponent* tooltip_client_for_hint_object_under_mouse(PatcherComponent& pc);
// The same for a point on the screen.
BoxComponent* hint_box_at(PatcherComponent& pc, juce::Point<int> screen);
// A tip of the size centred under the box (screen rectangles), half its height below it,
// kept inside the area; a tip wider than the area goes to its left edge and is shrunk.
juce::Rectangle<int> place_tooltip(juce::Rectangle<int> box, juce::Point<int> tipSize, juce::Rectangle<int> area);

// The program's tooltip window: box views (and the canvas over a hint box) choose the delay
// of their tip and place it.
class HintTooltipWindow : public juce::TooltipWindow {
public:
    explicit HintTooltipWindow(int defaultDelayMs);
    juce::String getTipFor(juce::Component& c) override;
    void moved() override;
    void resized() override;
    // The delay chosen for the last tip asked for.
    int getDelayOfLastTip() const { return lastDelay; }

private:
    void place();
    int defaultDelay;
    int lastDelay = 0;
    juce::Component::SafePointer<juce::Component> placing;
    juce::String tip;
    bool inPlace = false;
};

}  // namespace kiv::patcherview
