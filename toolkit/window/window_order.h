#pragma once
// The stacking order of the program's windows as native views (peer handles), front first.
// It is the order the windows were brought to the front and sent behind each other in, with
// windows not yet seen taken from the desktop's own order.
#include <functional>
#include <vector>

namespace juce {
class Component;
}

namespace kiv::toolkit::window {

std::vector<void*> ordered_views();
// Replaces the order (tests); empty restores the program's own.
void set_view_order(std::function<std::vector<void*>()> order);

void* top_view();
void* bottom_view();
// The view one place further back (null after the last), or further forward (wrapping from
// the first to the last); null when the view is not in the order.
void* next_view(void* view);
void* prev_view(void* view);

void note_brought_to_front(juce::Component* c);
// c now stands directly behind other.
void note_sent_behind(juce::Component* c, juce::Component* other);

}  // namespace kiv::toolkit::window
