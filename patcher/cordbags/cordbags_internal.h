// Shared by the cord-bag, editing and scripting sources.
#pragma once

#include <vector>

#include "kiv/atom.h"
#include "kiv/jpatcher.h"

namespace kiv::patcher {

// The atoms in a new kernel block (null for none), as the plug-in interface hands lists out.
atom* atoms_block(const std::vector<atom>& atoms);

// The patcher's private "boxes" entry of the dictionary: its first element's "box"
// dictionary, else null.
struct _dictionary* first_box_dictionary(struct _dictionary* d);

}  // namespace kiv::patcher
