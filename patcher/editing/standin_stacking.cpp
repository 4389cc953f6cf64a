/*
 * Restacks a box by taking it out of its patcher's box list and putting it back at another index,
 * where a higher index is nearer the front. The entry points differ in the rule they pass to one
 * shared helper, which removes the box before it asks the rule for an index, so rules count
 * positions in the list without the box.
 */
#include <algorithm>

// Stand-in for the boxes' stacking operations, replaced at merge by the stacking sources.
#include "box/jbox_internal.h"
#include "editing/editing_internal.h"
#include "kiv/linklist.h"

namespace {

// Moves b to the index the rule gives from the list without b; -1 when b is not listed.
template <class F>
t_kiv_err move_box(t_jbox* b, F&& where)
{
    t_jpatcher* p = kiv::patcher::patcher_of(b);
    if (!p || !p->boxes || linklist_objptr2index(p->boxes, b) < 0)
        return -1;
    linklist_chuckobject(p->boxes, b);
    // bg becomes the number of background boxes at the low end of the list, which is also the
    // index of the first box that is not background.
    t_atom_long bg = 0;
    for (t_atom_long n = linklist_getsize(p->boxes); bg < n; ++bg)
        if (!static_cast<t_jbox*>(linklist_getindex(p->boxes, bg))->b_background)
            break;
    linklist_insertindex(p->boxes, b, where(p, bg));
    return 0;
}

}  // namespace

extern "C" {

t_kiv_err jbox_bringtofront(t_jbox* b)
{
    return move_box(b, [b](t_jpatcher* p, t_atom_long bg) { return b->b_background ? bg : linklist_getsize(p->boxes); });
}

t_kiv_err jbox_sendtoback(t_jbox* b)
{
    return move_box(b, [b](t_jpatcher*, t_atom_long bg) { return b->b_background ? 0 : bg; });
}

t_kiv_err jbox_bringforward(t_jbox* b)
{
    t_jpatcher* p = kiv::patcher::patcher_of(b);
    const t_atom_long i = p && p->boxes ? linklist_objptr2index(p->boxes, b) : -1;
    // i was taken before removal: in a list of four, a box at 1 goes back in at 2 and passes one
    // neighbour, while the last gets min(4, 3) = 3 and stays put.
    return move_box(b, [i](t_jpatcher* q, t_atom_long) { return std::min(i + 1, linklist_getsize(q->boxes)); });
}

t_kiv_err jbox_sendbackward(t_jbox* b)
{
    t_jpatcher* p = kiv::patcher::patcher_of(b);
    const t_atom_long i = p && p->boxes ? linklist_objptr2index(p->boxes, b) : -1;
    return move_box(b, [i](t_jpatcher*, t_atom_long) { return i > 0 ? i - 1 : 0; });
}

t_kiv_err jbox_orderbefore(t_jbox* b, t_jbox* other)
{
    if (!other)
        return jbox_bringtofront(b);
    t_jpatcher* p = kiv::patcher::patcher_of(b);
    if (!p || kiv::patcher::patcher_of(other) != p || other == b)
        return -1;
    // The index of other is looked up after b has left, so it already allows for the shift when b
    // stood below it.
    return move_box(b, [other](t_jpatcher* q, t_atom_long) { return linklist_objptr2index(q->boxes, other); });
}

}
