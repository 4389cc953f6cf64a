// The midpoint block of a cord: count, capacity, then capacity points. A cord without
// midpoints may have no block (null).
#pragma once

#include "kiv/jpatchline.h"

namespace kiv::patcher {

struct Trail {
    t_atom_long* block;
    t_atom_long& count() const { return block[0]; }
    t_atom_long capacity() const { return block[1]; }
    t_pt* points() const { return reinterpret_cast<t_pt*>(block + 2); }
};

inline Trail trail_of(t_jpatchline* x)
{
    return Trail{x ? static_cast<t_atom_long*>(x->midpoints) : nullptr};
}

// A new empty block of the capacity (at least 10); null when it cannot be made.
void* new_trail(t_atom_long capacity);

}  // namespace kiv::patcher
