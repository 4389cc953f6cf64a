// What the patcher knows of the plug-in edition's host side: the mixer engine's presence, the
// device-owner classes by name, and the plug-in interface object.
#pragma once

#include "kiv/jpatcher.h"

namespace kiv::patcher {

enum class PlugDeviceKind { none, arvoowner, jqv_device, kivtilde_plugdevice };

// The mixer engine bound to "##mixerengineinstance##", or null.
object* mixer_engine();
// The kind of the device owner (by class name); none for null or any other class.
PlugDeviceKind plugdevice_kind(void* owner);
// The plug-in interface object made for a top patcher when the mixer engine is present, with
// its "plugcontext" set to 2; null when the class is missing.
object* make_pluginterface();

}  // namespace kiv::patcher
