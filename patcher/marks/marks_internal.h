// Shared by the mark sources and the box announcements.
#pragma once

#include "kiv/jbox.h"
#include "kiv/jmarks.h"
#include "kiv/linklist.h"

namespace kiv::patcher {

// The bit of the open mark level; 0 when none is open or the level was refused.
t_atom_ulong current_markbit(t_jpatcher* p);
// The upkeep of one cord after its boxes moved: indices, firing order, straightening and
// the changed announcement.
void update_cord(t_jpatchline* l, bool destination_moved);
// update_cord for every cord of the box.
void update_cords_of(t_jpatcher* p, t_jbox* b);

// Every cord of the patcher, in cord-list order.
template <class F>
void each_cord(t_jpatcher* p, F&& visit)
{
    if (!p || !p->lines)
        return;
    for (t_atom_long i = 0, n = linklist_getsize(p->lines); i < n; ++i)
        if (auto l = static_cast<t_jpatchline*>(linklist_getindex(p->lines, i)))
            visit(l);
}

// Every box of the patcher, in box-list order.
template <class F>
void each_box(t_jpatcher* p, F&& visit)
{
    if (!p || !p->boxes)
        return;
    for (t_atom_long i = 0, n = linklist_getsize(p->boxes); i < n; ++i)
        if (auto b = static_cast<t_jbox*>(linklist_getindex(p->boxes, i)); jbox_isbox(b))
            visit(b);
}

}  // namespace kiv::patcher
