// Snapping a box onto a straight cord, so that the cord runs vertically.
#include <cmath>

#include "kiv/atom.h"
#include "kiv/jcordgeometry.h"
#include "kiv/jpatchline.h"
#include "kiv/linklist.h"
#include "snapping/snapping_internal.h"

namespace {

// Points at the caller's output variables, which also serve as the running best: check_line
// compares each new cord with what they hold and overwrites them when it wins. A connector of -1
// means that nothing has been taken yet.
struct Taken {
    t_atom_long* connector;
    double* boxx;
    double* boxy;
    char* isdestination;
    double* otherx;
    double* othery;
};

bool has_midpoints(t_jpatchline* l)
{
    // The first integer of the block is read as the number of midpoints, so an allocated block
    // with a count of 0 is still a straight cord.
    return l->midpoints && static_cast<t_atom_long*>(l->midpoints)[0] > 0;
}

bool listed(t_jbox* b, t_atom_long count, const atom* boxes)
{
    for (t_atom_long i = 0; i < count; ++i)
        if (atom_getobj(boxes + i) == b)
            return true;
    return false;
}

// Tests one cord and takes it only if it passes all the filters; the outputs are written together
// at the end, so they describe a single cord.
void check_line(t_jpatchline* l, t_jbox* box, t_atom_long excludedcount, const atom* excluded, t_atom_long mode,
                char ignoremode, double distance, const Taken& t)
{
    if ((l->box1 != box && l->box2 != box) || has_midpoints(l))
        return;
    // From here on the box's own end is an inlet when it is the destination and an outlet
    // otherwise; a cord from the box to itself counts as the destination.
    const bool dest = l->box2 == box;
    const t_atom_long connector = dest ? l->inletnum : l->outletnum;
    // Mode 3 passes over the first connector and mode 1 the last: with three inlets, mode 1 skips
    // a cord into inlet 2. A nonzero ignoremode lets both through.
    if (!ignoremode) {
        if (mode == 3 && connector == 0)
            return;
        if (mode == 1 && connector == (dest ? jbox_numinlets(box) : jbox_numoutlets(box)) - 1)
            return;
    }
    // Once an inlet end is taken, an outlet end cannot replace it. Lower connector numbers are
    // refused, and an equal one replaces, so the later cord in the list wins a tie.
    if (*t.connector >= 0) {
        if (!dest && *t.isdestination)
            return;
        if (connector < *t.connector)
            return;
    }
    t_jbox* other = dest ? l->box1 : l->box2;
    if (excluded && listed(other, excludedcount, excluded))
        return;
    double sx = 0, sy = 0, ex = 0, ey = 0;
    jpatchline_getstartpoint(l, &sx, &sy);
    jpatchline_getendpoint(l, &ex, &ey);
    // The cord must run downwards and be nearly vertical already: with a distance of 5, ends at x
    // 100 and 103 pass. Equal heights are refused.
    if (!(sy < ey) || std::fabs(sx - ex) > distance)
        return;
    *t.connector = connector;
    *t.isdestination = dest ? 1 : 0;
    *t.boxx = dest ? ex : sx;
    *t.boxy = dest ? ey : sy;
    *t.otherx = dest ? sx : ex;
    *t.othery = dest ? sy : ey;
}

}  // namespace

extern "C" t_kiv_err jpatcher_snapobjecttoconnection(t_jpatcher* p, t_jbox* box, t_atom_long excludedcount,
                                                     atom* excluded, t_atom_long mode, char ignoremode,
                                                     double distance, t_atom_long* connector, double* boxx,
                                                     double* boxy, char* isdestination, double* otherx,
                                                     double* othery)
{
    // Every output is required, because check_line writes them without testing.
    if (!p || !box || !connector || !boxx || !boxy || !isdestination || !otherx || !othery)
        return -1;
    *connector = -1;
    *isdestination = 0;
    const Taken t{connector, boxx, boxy, isdestination, otherx, othery};
    for (t_atom_long i = 0, n = p->lines ? linklist_getsize(p->lines) : 0; i < n; ++i)
        check_line(static_cast<t_jpatchline*>(linklist_getindex(p->lines, i)), box, excludedcount, excluded, mode,
                   ignoremode, distance, t);
    // Finding no cord also returns 0. The four coordinates are then left unwritten, so the caller
    // must see a connector of 0 or more before reading them.
    return 0;
}
