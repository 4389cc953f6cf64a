// The cord router: a cord's "route" runs the grid path finder on cells of 3 pixels around
// the other boxes of its patcher and turns the corners of the path into the cord's midpoints.
// When no path is found in time, the cord is lined up at right angles instead.
#include <algorithm>
#include <cmath>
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

namespace {

constexpr double kCell = 3;
constexpr t_atom_long kTimeLimit = 1500;
constexpr t_atom_long kUnderBox = 1000;  // added to a step onto a cell under a box

// A box as the cells whose centre lies inside it, both ends included.
struct CellSpan {
    t_atom_long x0, y0, x1, y1;
};

// The other boxes of the cord being routed (main thread only, one route at a time).
const std::vector<CellSpan>* s_blocked = nullptr;

// Cells beyond 32 bits are clamped: keys hold 32 bits of each coordinate.
t_atom_long clamp_cell(double c)
{
    constexpr double kMax = 2147483647.0;
    return static_cast<t_atom_long>(std::clamp(c, -kMax, kMax));
}

t_atom_long cell_of(double v)
{
    return clamp_cell(std::floor(v / kCell));
}

// The first cell whose centre is at or after v.
t_atom_long first_centre_from(double v)
{
    return clamp_cell(std::ceil(v / kCell - 0.5));
}

// Boxes are kept as spans rather than sets of cells, so a box of any size costs the same.
std::vector<CellSpan> boxes_in_the_way(t_jpatchline* l)
{
    std::vector<CellSpan> out;
    t_linklist* boxes = l->patcher ? l->patcher->boxes : nullptr;
    for (t_atom_long i = 0, n = boxes ? linklist_getsize(boxes) : 0; i < n; ++i) {
        auto* b = static_cast<t_jbox*>(linklist_getindex(boxes, i));
        if (b == l->box1 || b == l->box2)
            continue;
        const t_rect& r = b->b_patching_rect;
        if (!std::isfinite(r.x) || !std::isfinite(r.y) || !(r.width > 0) || !(r.height > 0))
            continue;
        const CellSpan c{first_centre_from(r.x), first_centre_from(r.y), first_centre_from(r.x + r.width) - 1,
                         first_centre_from(r.y + r.height) - 1};
        if (c.x0 <= c.x1 && c.y0 <= c.y1)
            out.push_back(c);
    }
    return out;
}

bool under_a_box(t_atom_long x, t_atom_long y)
{
    for (const CellSpan& c : *s_blocked)
        if (x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1)
            return true;
    return false;
}

t_atom_long cord_movementcost(t_astar* a, t_astarnode* from, t_atom_long x, t_atom_long y, t_atom_long direction)
{
    const t_atom_long step = astar_movementcost(a, from, x, y, direction);
    return s_blocked && under_a_box(x, y) ? step + kUnderBox : step;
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
    if (!l || jpatchline_getstartpoint(l, &sx, &sy) != 0 || jpatchline_getendpoint(l, &ex, &ey) != 0 ||
        !std::isfinite(sx + sy + ex + ey))
        return -1;
    t_astar* a = astar_new(reinterpret_cast<object*>(l), kTimeLimit);
    if (!a)
        return -1;
    a->orthogonal = 1;
    const std::vector<CellSpan> blocked = boxes_in_the_way(l);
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
