// Shared by the editing sources: box arguments, and the stacking operations of boxes.
#pragma once

#include <vector>

#include "kiv/jbox.h"
#include "kiv/jpatcher.h"

namespace kiv::patcher {

// The box an editing argument names: a box or a box moniker (object atom), or a box id
// (symbol atom, cached in the id table); null for anything else.
t_jbox* editing_box(t_jpatcher* p, const atom* a);
// The boxes of the atoms, each once, skipping what names none.
std::vector<t_jbox*> editing_boxes(t_jpatcher* p, t_atom_long argc, atom* argv);

// The message debugger holds execution in its trace loop.
bool debugger_holds();


}  // namespace kiv::patcher

// The boxes' own stacking operations (front and back as box rules decide, before another box).
KIV_BEGIN_C
t_kiv_err jbox_bringtofront(t_jbox* b);
t_kiv_err jbox_bringforward(t_jbox* b);
t_kiv_err jbox_sendtoback(t_jbox* b);
t_kiv_err jbox_sendbackward(t_jbox* b);
t_kiv_err jbox_orderbefore(t_jbox* b, t_jbox* other);
KIV_END_C
