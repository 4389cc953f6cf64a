// Kernel-internal part of super and this calls.
#pragma once

#include "kiv/class.h"

namespace kiv::objects {

// The class whose methods are running on the object: its "class_stack" value on this thread,
// else its class.
kivclass* object_running_class(void* x);

}  // namespace kiv::objects
