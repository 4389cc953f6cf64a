// The nearest boxes below a box.
#include <algorithm>
#include <cmath>

#include "kiv/linklist.h"
#include "kiv/object.h"
#include "traverse/traverse_internal.h"

namespace kiv::patcher {
namespace {

// The list of names ends at a null entry or at a symbol with an empty name; a null list excludes
// nothing.
bool excluded(symbol** names, symbol* classname)
{
    for (symbol** s = names; s && *s && (*s)->name[0]; ++s)
        if (*s == classname)
            return true;
    return false;
}

}  // namespace

std::vector<t_jbox*> neighbor_boxes(t_jpatcher* p, t_jbox* box, t_atom_long flags, t_atom_long n,
                                    symbol** excludednames)
{
    if (!p || !box || n <= 0 || !p->boxes)
        return {};
    // No more can be kept than there are boxes.
    n = std::min(n, linklist_getsize(p->boxes));
    // The record holds raw pointers into these two vectors, so they get their full size now and
    // must not be resized until the walk is over.
    std::vector<t_jbox*> boxes(static_cast<size_t>(n));
    std::vector<double> distances(static_cast<size_t>(n));
    // Distances are taken from the middle of the box's bottom edge: a box at x 100, y 50, 60 wide
    // and 20 high gives the point (130, 70).
    const t_rect& r = box->b_patching_rect;
    t_jpatcher_neighbors rec{box, flags, n, excludednames, {r.x + r.width / 2, r.y + r.height},
                             boxes.data(), distances.data(), 0};
    iterate_with(p, JPATCHER_ITERATE_BOXES,
                 [&](void* item) { return jpatcher_getneighbors_iterfun(&rec, static_cast<t_jbox*>(item)); });
    // Slots that were never filled are null and are cut off here.
    boxes.resize(static_cast<size_t>(rec.count));
    return boxes;
}

}  // namespace kiv::patcher

extern "C" t_atom_long jpatcher_getneighbors_iterfun(t_jpatcher_neighbors* r, t_jbox* b)
{
    using namespace kiv::patcher;
    if (!r || !b || b == r->box || r->n <= 0 || !jbox_isbox(b))
        return 0;
    // Bit 1 of the flags lets boxes without inlets take part.
    if (!(r->flags & 1) && jbox_numinlets(b) < 1)
        return 0;
    object* o = jbox_getobject(b);
    if (o && excluded(r->excluded, object_classname(o)))
        return 0;
    const t_rect& rect = b->b_patching_rect;
    // Vertical plus horizontal distance to the middle of the candidate's top edge. From (130, 70),
    // a box at x 120, y 100 and 40 wide is 30 + 10 = 40 away.
    const double d = std::fabs(rect.y - r->ref.y) + std::fabs(rect.x + rect.width / 2 - r->ref.x);
    if (r->count < r->n) {
        r->boxes[r->count] = b;
        r->distances[r->count++] = d;
        return 0;
    }
    // Once n boxes are kept, a new one replaces the farthest, and only when it is strictly nearer,
    // so a tie keeps the earlier box. The slots are not sorted by distance.
    t_atom_long far = 0;
    for (t_atom_long i = 1; i < r->count; ++i)
        if (r->distances[i] > r->distances[far])
            far = i;
    if (r->distances[far] > d) {
        r->boxes[far] = b;
        r->distances[far] = d;
    }
    return 0;
}
