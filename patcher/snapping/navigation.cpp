// The next box in an arrow-key direction and the cord under a point.
#include <cmath>

#include "kiv/atom.h"
#include "kiv/linklist.h"
#include "kiv/symbol.h"
#include "snapping/snapping_internal.h"

using namespace kiv::patcher::snapping;

namespace {

// Distance from R to C along the direction: to C's near edge when C lies wholly beyond R's
// edge, else to its far edge.
double primary(const t_rect& r, const t_rect& c, t_atom_long direction)
{
    // The default case is FINDNEXT_RIGHT, since jpatcher_findnextbox has already refused values
    // outside the four directions. Going up from R at y 100, a C spanning 40 to 60 gives 100 - 60
    // = 40, while a C spanning 90 to 120 reaches past R's top edge and is measured to its far
    // edge, 100 - 90 = 10.
    switch (direction) {
    case FINDNEXT_UP: return c.y + c.height <= r.y ? r.y - (c.y + c.height) : r.y - c.y;
    case FINDNEXT_DOWN: return c.y >= r.y + r.height ? c.y - (r.y + r.height) : (c.y + c.height) - (r.y + r.height);
    case FINDNEXT_LEFT: return c.x + c.width <= r.x ? r.x - (c.x + c.width) : r.x - c.x;
    default: return c.x >= r.x + r.width ? c.x - (r.x + r.width) : (c.x + c.width) - (r.x + r.width);
    }
}

bool within(double v, double lo, double size)
{
    // Both ends count, so two boxes that merely touch across the direction still overlap.
    return v >= lo && v <= lo + size;
}

// Whether C overlaps R across the direction.
bool overlaps(const t_rect& r, const t_rect& c, t_atom_long direction)
{
    const bool vertical = direction == FINDNEXT_UP || direction == FINDNEXT_DOWN;
    const double rlo = vertical ? r.x : r.y, rsize = vertical ? r.width : r.height;
    const double clo = vertical ? c.x : c.y, csize = vertical ? c.width : c.height;
    // The first two tests find an end of C inside R's span; the third is needed for a C that
    // covers R entirely, whose ends both lie outside it.
    return within(clo, rlo, rsize) || within(clo + csize, rlo, rsize) || (clo <= rlo && clo + csize >= rlo + rsize);
}

}  // namespace

extern "C" {

t_kiv_err jpatcher_findnextbox(t_jpatcher* p, object* view, t_jbox* from, t_atom_long direction, t_atom_long count,
                               atom* boxes, t_jbox** result)
{
    // The result is cleared before the other arguments are checked, so a caller that passes a
    // result pointer gets null on failure too.
    if (!result)
        return -1;
    *result = nullptr;
    // The range test relies on FINDNEXT_UP being the lowest and FINDNEXT_RIGHT the highest
    // direction value.
    if (!p || !from || direction < FINDNEXT_UP || direction > FINDNEXT_RIGHT)
        return -1;
    const t_rect r = view_rect(from, view);
    bool best_overlaps = false;
    double best = 0;
    for (t_jbox* c : boxes_or_all(p, count, boxes)) {
        if (c == from)
            continue;
        const t_rect cr = view_rect(c, view);
        const double d = primary(r, cr, direction);
        // Only a positive distance makes a candidate. A box level with FROM gives 0, as when both
        // tops are equal while going up.
        if (d <= 0)
            continue;
        const bool over = overlaps(r, cr, direction);
        // An overlapping box outranks a box off to the side at whatever distance: one overlapping
        // at 200 replaces one aside at 10, and one aside at 5 is then skipped here.
        if (*result && best_overlaps && !over)
            continue;
        // Within the same rank the smaller distance wins, and on a tie the later box, which is the
        // one further to the front when the patcher's own list is walked.
        if (!*result || (over && !best_overlaps) || d <= best) {
            *result = c;
            best = d;
            best_overlaps = over;
        }
    }
    return 0;
}

t_kiv_err jpatcher_hittest_line(t_jpatcher* p, object*, t_jpatchline** result, t_atom_long* segment, double x, double y)
{
    if (!p || !result || !segment)
        return -1;
    *result = nullptr;
    *segment = -1;
    atom square[4];
    // The point becomes a 5 by 5 square around it, given as left, top, width and height: (100, 50)
    // is sent as 98, 48, 5, 5.
    atom_setfloat(square, x - 2);
    atom_setfloat(square + 1, y - 2);
    atom_setfloat(square + 2, 5);
    atom_setfloat(square + 3, 5);
    for (t_atom_long i = 0, n = p->lines ? linklist_getsize(p->lines) : 0; i < n; ++i) {
        auto* l = static_cast<t_jpatchline*>(linklist_getindex(p->lines, i));
        atom rv;
        // Preset to a miss, so a cord that leaves the return atom alone is not taken as hit on
        // segment 0.
        atom_setlong(&rv, -1);
        if (object_method_typed(l, gensym("hittest"), 4, square, &rv) == 0 && atom_getlong(&rv) >= 0) {
            *result = l;
            *segment = atom_getlong(&rv);
            return 0;
        }
    }
    // A miss is no error: the caller has to look at the null cord or the segment of -1.
    return 0;
}

}
