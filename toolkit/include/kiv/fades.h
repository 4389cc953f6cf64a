// The toolkit animator's fades and moves, which picture the component on a display: without a
// display (no X server) they take their end state at once.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kiv::toolkit {

// True when the toolkit has a display to animate on.
bool can_animate();

// Fades the component out and hides it; without a display it is hidden at once.
void fade_out(juce::Component& c, int milliseconds);

// Moves and fades the component to the bounds and alpha; with a proxy its picture fades while the
// component itself is hidden. Without a display the component takes that end state at once.
void animate(juce::Component& c, juce::Rectangle<int> bounds, float alpha, int milliseconds, bool proxy,
             double start_speed, double end_speed);

// Places a bubble beside its target, kept on the target's screen; without a display there is no
// screen, and the bubble stands at the target's right, unplaced.
void place_bubble(juce::BubbleComponent& bubble, juce::Rectangle<int> target, int distance_from_target = 15,
                  int arrow_length = 10);

}  // namespace kiv::toolkit
