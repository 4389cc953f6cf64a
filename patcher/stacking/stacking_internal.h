// Shared by the stacking sources: where a box stands in its patcher's list.
#pragma once

#include "box/jbox_internal.h"
#include "kiv/jstacking.h"

namespace kiv::patcher {

// Position of the box in its patcher's list, -1 when it is not there.
t_atom_long box_index(t_jbox* b);
// Number of background boxes of the patcher.
t_atom_long background_count(t_jpatcher* p);
// The methods every box class answers: stacking, names and the small box messages.
void add_box_messages(kivclass* c, t_atom_ulong flags);

}  // namespace kiv::patcher
