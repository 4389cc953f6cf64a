// Shared by the object list's sources.
#pragma once

#include <span>

#include "kiv/objectlist.h"

namespace kiv::patcher {

// A zeroed array of count members; null for count 0 or when memory runs out.
object** new_members(t_atom_long count);
// The members as a range (empty for a null list).
std::span<object*> members(t_objectlist* x);
// Whether every member (all) or some member (any) passes the test; a missing test fails.
t_atom_long all_or_any(t_objectlist* x, bool all, t_atom_long (*test)(object*));

}  // namespace kiv::patcher
