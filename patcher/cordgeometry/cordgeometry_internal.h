// Set-up of the cord class's midpoint attributes and messages.
#pragma once

#include "kiv/class.h"

namespace kiv::patcher {

void add_midpoint_interface(kivclass* c);

}  // namespace kiv::patcher
