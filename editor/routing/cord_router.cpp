// The cord router: a cord's "route" runs the grid path finder on cells of 3 units from the row
// below its outlet to the row above its inlet, pricing steps through boxes and their margins,
// and turns the corners of the path into the cord's midpoints. When no path is found in time,
// the cord is lined up at right angles instead.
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

constexpr t_atom_long kCell = 3;
t_atom_long s_timelimit = 1500;  // milliseconds per search
constexpr t_atom_long kMargin = 10;

struct IntRect {
    t_atom_long x, y, w, h;
};

// The obstacles of the cord being routed (main thread only, one route at a time).
struct RouteObstacles {
    std::vector<IntRect> boxRects;
    std::vector<IntRect> marginRects;
};
const RouteObstacles* s_obstacles = nullptr;

// Truncates toward zero; values beyond 32 bits are clamped so that sums cannot overflow.
t_atom_long trunc_coord(double v)
{
    constexpr double kMax = 2147483647.0;
    return std::isfinite(v) ? static_cast<t_atom_long>(std::clamp(v, -kMax, kMax)) : 0;
}

bool encloses(const t_rect& r, const t_rect& inner)
{
    return inner.x >= r.x && inner.y >= r.y && inner.x + inner.width <= r.x + r.width &&
           inner.y + inner.height <= r.y + r.height;
}

bool intersects(const IntRect& a, const IntRect& b)
{
    return a.w > 0 && a.h > 0 && b.w > 0 && b.h > 0 && a.x < b.x + b.w && a.y < b.y + b.h && b.x < a.x + a.w &&
           b.y < a.y + a.h;
}

// Every box is an obstacle except one lying wholly behind the source or the destination.
RouteObstacles route_init(t_jpatchline* l)
{
    RouteObstacles o;
    t_linklist* boxes = l->patcher ? l->patcher->boxes : nullptr;
    const t_rect* S = l->box1 ? &l->box1->b_patching_rect : nullptr;
    const t_rect* D = l->box2 ? &l->box2->b_patching_rect : nullptr;
    for (t_atom_long i = 0, n = boxes ? linklist_getsize(boxes) : 0; i < n; ++i) {
        auto* b = static_cast<t_jbox*>(linklist_getindex(boxes, i));
        if (!b)
            continue;
        const t_rect& R = b->b_patching_rect;
        if ((b != l->box1 && S && encloses(R, *S)) || (b != l->box2 && D && encloses(R, *D)))
            continue;
        const IntRect r{trunc_coord(R.x), trunc_coord(R.y), trunc_coord(R.width), trunc_coord(R.height)};
        if (r.w > 0 && r.h > 0)
            o.boxRects.push_back(r);
        if (r.w > -2 * kMargin && r.h > -2 * kMargin)
            o.marginRects.push_back(IntRect{r.x - kMargin, r.y - kMargin, r.w + 2 * kMargin, r.h + 2 * kMargin});
    }
    return o;
}

t_atom_long cord_movementcost(t_astar* a, t_astarnode* from, t_atom_long x, t_atom_long y, t_atom_long direction)
{
    t_atom_long cost = astar_movementcost(a, from, x, y, direction);
    if (!from->parent || from->direction != direction)
        cost *= 2;
    if (x < 0 || y < 0)
        return cost * 10;
    if (!s_obstacles)
        return cost;
    const IntRect cell{x * kCell, y * kCell, kCell, kCell};
    for (const IntRect& r : s_obstacles->boxRects)
        if (intersects(cell, r))
            return cost * 50;
    for (const IntRect& r : s_obstacles->marginRects)
        if (intersects(cell, r))
            return cost * 2;
    return cost;
}

t_atom_long cord_heuristiccost(t_astar* a, t_atom_long x, t_atom_long y)
{
    return astar_heuristiccost(a, x, y);
}

// The path's cells as midpoints: its ends and corners, with the vertical lead-in below the
// outlet and lead-out above the inlet dropped, and the ends lined up with the cord's ends.
std::vector<t_pt> corners(const t_atom_long* cells, t_atom_long n, double sx, double ex)
{
    auto cell = [&](t_atom_long i) { return t_pt{double(cells[2 * i] * kCell), double(cells[2 * i + 1] * kCell)}; };
    std::vector<t_pt> P{cell(0)};
    for (t_atom_long i = 1; i + 1 < n; ++i) {
        const t_atom_long* p = cells + 2 * (i - 1);
        const t_atom_long* c = cells + 2 * i;
        const t_atom_long* q = cells + 2 * (i + 1);
        if (c[0] - p[0] != q[0] - c[0] || c[1] - p[1] != q[1] - c[1])
            P.push_back(cell(i));
    }
    P.push_back(cell(n - 1));
    if (P.size() == 2) {
        P[1].y = P[0].y;
    } else {
        if (P[P.size() - 1].x == P[P.size() - 2].x)
            P.pop_back();
        if (P.size() >= 2 && P[0].x == P[1].x)
            P.erase(P.begin());
    }
    P.front().x = sx;
    P.back().x = ex;
    return P;
}

}  // namespace

extern "C" {

t_kiv_err jpatchline_route(t_jpatchline* l)
{
    double sx = 0, sy = 0, ex = 0, ey = 0;
    if (!l || jpatchline_getstartpoint(l, &sx, &sy) != 0 || jpatchline_getendpoint(l, &ex, &ey) != 0 ||
        !std::isfinite(sx + sy + ex + ey))
        return -1;
    const RouteObstacles obstacles = route_init(l);
    t_astar* a = astar_new(reinterpret_cast<object*>(l), s_timelimit);
    if (!a)
        return -1;
    a->orthogonal = 1;
    s_obstacles = &obstacles;
    const t_kiv_err found = astar_process(a, trunc_coord(sx) / kCell, trunc_coord(sy) / kCell + 1,
                                          trunc_coord(ex) / kCell, trunc_coord(ey) / kCell - 1);
    s_obstacles = nullptr;
    t_atom_long n = 0;
    t_atom_long* cells = nullptr;
    if (found == 0)
        astar_getpath(a, &n, &cells);
    astar_free(a);
    if (found != 0) {
        jpatchline_lineup(l);
        return found;
    }
    if (n == 0 || !cells)
        return 0;
    // One cell stands for both ends.
    const t_atom_long twice[4] = {cells[0], cells[1], cells[0], cells[1]};
    const std::vector<t_pt> points = corners(n == 1 ? twice : cells, n == 1 ? 2 : n, sx, ex);
    sysmem_freeptr(cells);
    std::vector<atom> av(points.size() * 2);
    for (size_t i = 0; i < points.size(); ++i) {
        atom_setfloat(&av[2 * i], points[i].x);
        atom_setfloat(&av[2 * i + 1], points[i].y);
    }
    jpatchline_settrail(l, nullptr, static_cast<t_atom_long>(av.size()), av.data());
    return 0;
}

t_atom_long jpatchline_route_settimelimit(t_atom_long ms)
{
    const t_atom_long previous = s_timelimit;
    s_timelimit = ms;
    return previous;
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
