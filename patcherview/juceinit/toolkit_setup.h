// What the toolkit's set-up made, while it lasts (null before and after).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kiv::patcherview {

juce::TooltipWindow* tooltip_window();
juce::EventContextListener* event_context_listener();
// The greatest number of paint rectangles the application allows to be deferred.
long max_deferred_paint_rects();
// Lets the toolkit's jmouse_getobject name the objects of box views and editors (off: none).
void install_mouse_object_resolver(bool on);

}  // namespace kiv::patcherview
