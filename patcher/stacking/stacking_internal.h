// Shared by the stacking sources: where a box stands in its patcher's list.
#pragma once

#include "box/jbox_internal.h"
#include "kiv/jstacking.h"

namespace kiv::patcher {

// Position of the box in its patcher's list, -1 when it is not there.
t_atom_long box_index(t_jbox* b);
// Number of background boxes of the patcher.
t_atom_long background_count(t_jpatcher* p);
// A loaded box's place: just before the box its "orderbefore" id names, else at the front
// when "orderfront" is set.
void apply_saved_order(t_jbox* b, struct _dictionary* d);
// The methods every box class answers: stacking, names and the small box messages.
void add_box_messages(kivclass* c, t_atom_ulong flags);

}  // namespace kiv::patcher
