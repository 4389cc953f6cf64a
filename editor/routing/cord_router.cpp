// The cord router: a cord's "route" runs the grid path finder on cells of 3 pixels around
// the other boxes of its patcher and turns the corners of the path into the cord's midpoints.
// When no path is found in time, the cord is lined up at right angles instead.
#include <cmath>
#include <unordered_set>
#include <vector>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/jastar.h"
#include "kiv/jcordgeometry.h"
#include "kiv/jpatchline.h"
#include "kiv/jrouter.h"
#include "kiv/linklist.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "routing/astar_sets.h"

namespace {

using kiv::editor::routing::cell_key;

constexpr double kCell = 3;
constexpr t_atom_long kTimeLimit = 1500;
constexpr t_atom_long kUnderBox = 1000;  // added to a step onto a cell under a box

// The cells under the boxes of the cord being routed (main thread only, one route at a time).
const std::unordered_set<t_atom_long>* s_blocked = nullptr;

t_atom_long cell_of(double v)
{
    return static_cast<t_atom_long>(std::floor(v / kCell));
}

std::unordered_set<t_atom_long> cells_under_boxes(t_jpatchline* l)
{
    std::unordered_set<t_atom_long> out;
    t_linklist* boxes = l->patcher ? l->patcher->boxes : nullptr;
    for (t_atom_long i = 0, n = boxes ? linklist_getsize(boxes) : 0; i < n; ++i) {
        auto* b = static_cast<t_jbox*>(linklist_getindex(boxes, i));
        if (b == l->box1 || b == l->box2)
            continue;
        const t_rect& r = b->b_patching_rect;
        // Cells whose centre lies inside the box.
        for (t_atom_long cy = cell_of(r.y - kCell / 2) ; (cy + 0.5) * kCell < r.y + r.height; ++cy)
            for (t_atom_long cx = cell_of(r.x - kCell / 2); (cx + 0.5) * kCell < r.x + r.width; ++cx)
                if ((cy + 0.5) * kCell >= r.y && (cx + 0.5) * kCell >= r.x)
                    out.insert(cell_key(cx, cy));
    }
    return out;
}

t_atom_long cord_movementcost(t_astar* a, t_astarnode* from, t_atom_long x, t_atom_long y, t_atom_long direction)
{
    const t_atom_long step = astar_movementcost(a, from, x, y, direction);
    return s_blocked && s_blocked->count(cell_key(x, y)) ? step + kUnderBox : step;
}

t_atom_long cord_heuristiccost(t_astar* a, t_atom_long x, t_atom_long y)
{
    return astar_heuristiccost(a, x, y);
}

// A corner's coordinate: exact where it lines up with an end of the cord.
double place(t_atom_long cell, t_atom_long startcell, double start, t_atom_long endcell, double end)
{
    if (cell == startcell)
        return start;
    if (cell == endcell)
        return end;
    return (static_cast<double>(cell) + 0.5) * kCell;
}

}  // namespace

extern "C" {

t_kiv_err jpatchline_route(t_jpatchline* l)
{
    double sx = 0, sy = 0, ex = 0, ey = 0;
    if (!l || jpatchline_getstartpoint(l, &sx, &sy) != 0 || jpatchline_getendpoint(l, &ex, &ey) != 0)
        return -1;
    t_astar* a = astar_new(reinterpret_cast<object*>(l), kTimeLimit);
    if (!a)
        return -1;
    a->orthogonal = 1;
    const std::unordered_set<t_atom_long> blocked = cells_under_boxes(l);
    s_blocked = &blocked;
    const t_atom_long csx = cell_of(sx), csy = cell_of(sy), cex = cell_of(ex), cey = cell_of(ey);
    const t_kiv_err found = astar_process(a, csx, csy, cex, cey);
    s_blocked = nullptr;
    t_atom_long n = 0;
    t_atom_long* cells = nullptr;
    if (found == 0)
        astar_getpath(a, &n, &cells);
    astar_free(a);
    if (found != 0 || !cells) {
        jpatchline_lineup(l);
        return found;
    }
    std::vector<atom> points;
    for (t_atom_long i = 1; i + 1 < n; ++i) {
        const t_atom_long* p = cells + 2 * (i - 1);
        const t_atom_long* c = cells + 2 * i;
        const t_atom_long* q = cells + 2 * (i + 1);
        if (c[0] - p[0] == q[0] - c[0] && c[1] - p[1] == q[1] - c[1])
            continue;
        atom xy[2];
        atom_setfloat(xy, place(c[0], csx, sx, cex, ex));
        atom_setfloat(xy + 1, place(c[1], csy, sy, cey, ey));
        points.insert(points.end(), xy, xy + 2);
    }
    sysmem_freeptr(cells);
    jpatchline_settrail(l, nullptr, static_cast<t_atom_long>(points.size()), points.empty() ? nullptr : points.data());
    return 0;
}

t_kiv_err jpatchline_router_init(void)
{
    using kiv::objects::as_method;
    kivclass* c = class_findbyname(gensym("nobox"), gensym("jpatchline"));
    if (!c || astar_initclass() != 0)
        return -1;
    class_replacemethod(c, as_method(&jpatchline_route), "route", 0);
    class_replacemethod(c, as_method(&cord_movementcost), "movementcost", atomtype_cant, 0);
    class_replacemethod(c, as_method(&cord_heuristiccost), "heuristiccost", atomtype_cant, 0);
    return 0;
}

}
