// Set-up of the cord class's midpoint attributes and messages.
#pragma once

#include "kiv/class.h"

namespace kiv::patcher {

void add_midpoint_interface(kivclass* c);
// Frees what the view layer keeps on the cord.
void release_view(struct _jpatchline* x);

}  // namespace kiv::patcher
