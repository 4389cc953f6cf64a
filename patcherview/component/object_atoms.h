// Object lists handed out as kernel atom lists.
#pragma once

#include <vector>

#include "kiv/atom.h"

namespace kiv::patcherview {

// before empty atoms, one object atom per object, after empty atoms, into the caller's array
// when *count (its capacity) is nonzero, else into a new one (none for no atoms). 0, or -1.
t_atom_long fill_object_atoms(const std::vector<object*>& objects, t_atom_long* count, atom** atoms, t_atom_long before,
                              t_atom_long after);

}  // namespace kiv::patcherview
