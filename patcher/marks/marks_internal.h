// Shared by the mark sources and the box announcements.
#pragma once

#include <algorithm>
#include <vector>

#include "kiv/jbox.h"
#include "kiv/jmarks.h"
#include "kiv/jpatchline.h"
#include "kiv/linklist.h"

namespace kiv::patcher {

// The bit of the open mark level; 0 when none is open or the level was refused.
t_atom_ulong current_markbit(t_jpatcher* p);
// The upkeep of one cord after its boxes moved: indices, firing order, straightening and
// the changed announcement.
void update_cord(t_jpatchline* l, bool destination_moved);
// update_cord for every cord of the box.
void update_cords_of(t_jpatcher* p, t_jbox* b);

// The items of a list as they are now, read in one pass (indexing a list walks it).
inline std::vector<void*> items_of(t_linklist* list)
{
    std::vector<void*> items(list ? static_cast<size_t>(linklist_getsize(list)) : 0);
    if (!items.empty())
        items.resize(static_cast<size_t>(std::max<t_atom_long>(
            0, linklist_makearray(list, items.data(), static_cast<t_atom_long>(items.size())))));
    return items;
}

// Every cord of the patcher, in cord-list order.
template <class F>
void each_cord(t_jpatcher* p, F&& visit)
{
    if (!p)
        return;
    for (void* l : items_of(p->lines))
        if (l)
            visit(static_cast<t_jpatchline*>(l));
}

// Every box of the patcher, in box-list order.
template <class F>
void each_box(t_jpatcher* p, F&& visit)
{
    if (!p)
        return;
    for (void* b : items_of(p->boxes))
        if (jbox_isbox(b))
            visit(static_cast<t_jbox*>(b));
}

}  // namespace kiv::patcher
