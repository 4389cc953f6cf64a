// Shared by the name, path and moniker sources.
#pragma once

#include "kiv/jnames.h"

namespace kiv::patcher {

// The box whose scripting name is exactly the name (no suffix handling).
t_jbox* box_named_exactly(t_jpatcher* p, symbol* name);
// The patcher a box shows: its object when that is a patcher, else the object's first
// numbered patcher; null when none.
t_jpatcher* patcher_in_box(t_jbox* b);
// The object's numbered patcher at the index, or null.
t_jpatcher* numbered_patcher(object* o, t_atom_long index);
// Non-zero when the box's object is of the voice-instance class.
bool holds_instances(t_jbox* b);
// The patcher above p: the patcher of its box, else the instance owner's parent.
t_jpatcher* path_parent(t_jpatcher* p);
// A live dictionary, else null.
struct _dictionary* as_dictionary(void* o);
// The box an atom names: an object (box or box moniker) or a box id symbol; null otherwise.
t_jbox* box_for_atom(t_jpatcher* p, const atom* a);

}  // namespace kiv::patcher
