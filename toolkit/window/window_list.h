#pragma once
// The window objects of the toolkit's top-level windows and the move onto the main display, as
// the window object's messages use them.
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "kiv/jwind.h"

namespace kiv::toolkit::window {

// Index order.
std::vector<t_jwind*> window_objects();

// The title height the move allows for: 75, or the top of the peer's frame when it has one;
// leaves maximised, full-screen and minimised states first.
int title_height_for_move(juce::Component& c);
// The move of one component onto the area (Algorithms of the window list).
void move_onto_area(juce::Component& c, juce::Rectangle<int> area, int title_height, long* xoffset, long* yoffset);

// The window object's messages on the order and on all windows.
void add_order_methods(kivclass* c);

}  // namespace kiv::toolkit::window
