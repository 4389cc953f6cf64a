// Shared by the box and cord sources: the patcher's box list and id table as boxes use them,
// the notifications to the patcher's views, and the object-side view of ports.
#pragma once

#include <vector>

#include "kiv/jbox.h"
#include "kiv/jpatcher.h"

namespace kiv::patcher {

inline t_jpatcher* patcher_of(t_jbox* b)
{
    return b ? reinterpret_cast<t_jpatcher*>(b->b_patcher) : nullptr;
}

// o as a box of the patcher p; null for anything else. A cord's ends must both be boxes of
// its patcher: only that patcher's list is searched for the cords to free with a box.
inline t_jbox* box_in(t_jpatcher* p, void* o)
{
    return p && jbox_isbox(o) && patcher_of(static_cast<t_jbox*>(o)) == p ? static_cast<t_jbox*>(o) : nullptr;
}

// "boxnotify" (what, box) and "linenotify" (what, cord) to every view of the patcher.
void box_notify(t_jbox* b, const char* what);
void line_notify(t_jpatcher* p, void* cord, symbol* what);

// Box ids: "obj-N" or "obj-PREFIX-N", the first that no box of the patcher has.
symbol* new_box_id(t_jpatcher* p);
// The box with the id, or with the scripting name; null when none.
t_jbox* box_from_id(t_jpatcher* p, symbol* id);
t_jbox* box_from_varname(t_jpatcher* p, symbol* name);
// The box whose object (or the box itself) is o; null when none.
t_jbox* box_of_object(t_jpatcher* p, void* o);

// Links a new box into the box list: a background box at the back, any other box at the
// back of the foreground (after every background box). Unlinking also forgets its id.
void link_box(t_jpatcher* p, t_jbox* b);
void unlink_box(t_jpatcher* p, t_jbox* b);
// Takes a box whose free waits out of its patcher: unlinked (its id and name released) and its
// cords freed. The box's own free does the rest later.
void detach_box(t_jbox* b);

// The proxy inlets of the object, left to right.
std::vector<void*> proxy_inlets(void* o);
// The inlet or outlet box a pass-through port stands for (the box owning the outlet an inlet
// feeds, or the inlet feeding an outlet); null for other ports.
t_jbox* passthrough_box(void* port);

}  // namespace kiv::patcher
