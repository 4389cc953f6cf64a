// The input methods of the value frame.
#pragma once

#include "kiv/kernel.h"

namespace kiv::objects {

// Adds the frame's input methods that the flags do not keep as the class's own.
void add_value_input_methods(kivclass* c, long flags);

}  // namespace kiv::objects
