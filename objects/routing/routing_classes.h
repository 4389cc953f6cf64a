// Set-up of the routing boxes (route, routepass, messfilt, select) and what they share.
#pragma once

#include "kiv/kernel.h"

namespace kiv::objects {

void routing_initclass();
void route_initclass();
void messfilt_initclass();
void select_initclass();

// The atom count an outlet carries for a message of argc atoms: at most 32,767, so a longer
// message keeps its first atoms rather than a count wrapped in 16 bits.
short sendable_count(long argc);

// Sends the atoms left after a matched selector: none as bang, one number as that number,
// one symbol as a selector alone, several starting with a number as a list, several
// starting with a symbol as that selector with the rest; anything else sends nothing.
void output_stripped(void* outlet, long argc, atom* argv);

}  // namespace kiv::objects
