// The GL view box: an internal object that gives a box of an outside class a native view
// inside every patcher view that shows it, kept in step with the view's position and
// visibility, with mouse events passed on to the box's own component.
#pragma once

#include "kiv/jtypes.h"
#include "kiv/object.h"

namespace juce {
class Component;
}

namespace kiv::app {

// Defines the class "jglbox" in "nobox"; made by name with the box it serves.
void jglbox_initclass();

// The component the jglbox holds now, or null.
juce::Component* jglbox_component(object* jglbox);

}  // namespace kiv::app
