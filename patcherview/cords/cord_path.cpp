// A cord's cached path: straight or curved segments through its midpoints, rounded corners,
// the outline path and the bounds; and what the cord keeps for the view.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "cordgeometry/trail.h"
#include "cords/cord_state.h"
#include "kiv/jcordgeometry.h"
#include "kiv/jgraphics.h"
#include "kiv/jpatchline_gui.h"

namespace kiv::patcherview {
namespace {

// Builds a cord's path on demand and caches it with its bounds, curve factor and curved flag. A
// request finds the cache empty, jpatchline_updatepath draws the cord into a scratch context from
// its end points, midpoints, draw parameters and animation progress, and a copy is stored on the
// cord. The outline is derived from that path later, when asked for. Dropping the paths is what
// makes a change visible, since a cached path is returned as it is.
double trunc_o(double v, double o)
{
    return std::trunc(v) + o;
}

struct ScratchContextFree {
    void operator()(t_jgraphics* g) const { jgraphics_destroy(g); }
};

// The context every cord of this thread builds its path in: each path is made, copied and
// cleared within one call.
t_jgraphics* scratch_context()
{
    thread_local const std::unique_ptr<t_jgraphics, ScratchContextFree> g(jgraphics_create(nullptr));
    return g.get();
}

// Drops the cached paths; all also frees the state and the animation.
void free_view(t_jpatchline* x, t_atom_long all)
{
    jgraphics_path_destroy(static_cast<t_jpath*>(x->cachedpath));
    jgraphics_path_destroy(static_cast<t_jpath*>(x->cachedstrokedpath));
    x->cachedpath = x->cachedstrokedpath = nullptr;
    if (!all)
        return;
    delete static_cast<CordState*>(x->viewstate[0]);
    x->viewstate[0] = nullptr;
    // The animator is cancelled while the animation still exists; deleting follows.
    cord_animator_cancel(x);
    free_cord_animation(x);
}

// Animation inputs of step 2: wiggle progress p, travel share t, curved flag k.
void animation_inputs(t_jpatchline* x, double& p, double& t, long& k)
{
    // These values mean a cord at rest. A global animation overrides the cord's own and changes
    // only the wiggle, while the ends stay put.
    p = 1, t = 1, k = curved_flag();
    double progress = 0;
    if (global_animation_running(&progress)) {
        p = progress, k = 1;
        return;
    }
    const ConnectionAnimation* a = cord_animation(x);
    if (!a)
        return;
    k = 1;
    if (a->freeWhenDone) {
        t = a->position;
    } else if (a->position < a->split) {
        // The first part of the time is travel, the rest wiggle. With split 0.4, position 0.2
        // gives t = 0.5, and position 0.7 gives t = 1 and p = 0.5.
        t = a->position / a->split;
    } else {
        p = 1 - a->split > 0 ? (a->position - a->split) / (1 - a->split) : 1;
    }
}

}  // namespace

CordState& cord_state(t_jpatchline* x)
{
    // Installs the freeing hook once, before the first state is allocated, so no state exists
    // without something to delete it.
    static const bool hooked = (jpatchline_setviewfree(&free_view), true);
    (void)hooked;
    if (!x->viewstate[0])
        x->viewstate[0] = new CordState;
    return *static_cast<CordState*>(x->viewstate[0]);
}

void free_cord_animation(t_jpatchline* x)
{
    delete cord_animation(x);
    x->animation = nullptr;
}

// Both returns fill CordParams by position, so a change in its field order has to be carried into
// both.
CordParams cord_params(const t_jpatchline* x)
{
    const t_jpatcher* p = x ? x->patcher : nullptr;
    if (!p)
        return {true, 3.0, 0.5, 0.4, 0.3};
    const double* d = p->corddrawparams;
    return {d[2] != 0, d[10], d[11], d[4], d[1]};
}

// Callers get pointers to the stored midpoints, not a copy; jpatchline_movesegment relies on this
// to move them.
t_atom_long cord_midpoints(t_jpatchline* x, t_pt** points)
{
    const kiv::patcher::Trail t = kiv::patcher::trail_of(x);
    if (!t.block || t.count() <= 0) {
        *points = nullptr;
        return 0;
    }
    *points = t.points();
    return t.count();
}

}  // namespace kiv::patcherview

extern "C" {

void jpatchline_curveto(t_jgraphics* g, double f, double p, double o, double x1, double y1, double x2, double y2)
{
    const double dx = x2 - x1, dy = y2 - y1, L = std::hypot(dx, dy);
    if (p == 1 && dx == 0) {
        jgraphics_line_to(g, x2, y2);
        return;
    }
    // Short cords bend less: at length 50 a factor of 0.3 becomes 0.15.
    double f1 = L < 100 ? f * L / 100 : f;
    double w = 0;
    if (p < 1) {
        const double q = std::max(p, 0.0);
        // A fading sine of two full swings. It is zero at q = 0 and q = 1, so the wiggle ends in
        // the resting curve without a jump; near q = 1/8 it reaches about 20.7.
        w = 25 * std::exp(-1.5 * q) * std::sin(4 * std::numbers::pi * q);
        if (L < 100)
            w = w * L / 100;
    }
    // Tall cords bend more: a height of 120 multiplies the factor by 1.4, and from 190 on it stays
    // at 1.8.
    if (std::fabs(dy) > 50)
        f1 *= 1 + 0.8 * std::min(140.0, std::fabs(dy) - 50) / 140;
    double c1x, c1y, c2x, c2y;
    if (L > 0) {
        // The cord leaves its start downwards and enters its end from above. The wiggle pushes the
        // two control points to opposite sides of the straight line.
        c1x = x1 - w * dy / L, c1y = y1 + w * dx / L + 100 * f1;
        c2x = x2 + w * dy / L, c2y = y2 - w * dx / L - 100 * f1;
    } else {
        c1x = x1, c1y = y1 + 100 * f1, c2x = x1, c2y = y1 - 100 * f1;
    }
    c1x = std::trunc(c1x), c1y = std::trunc(c1y), c2x = std::trunc(c2x), c2y = std::trunc(c2y);
    // When the end lies above the start, the control points are also shifted sideways towards each
    // other's end, by at most 30. With dx = 40, f1 = 0.3 and a rise of 100 the shift is 24.
    if (y1 > y2) {
        const double s = std::trunc(std::min({30.0, 2 * std::fabs(dx) * f1, y1 - y2}));
        if (x2 > x1)
            c1x += s, c2x -= s;
        else
            c1x -= s, c2x += s;
    }
    jgraphics_curve_to(g, c1x + o, c1y + o, c2x + o, c2y + o, std::trunc(x2) + o, std::trunc(y2) + o);
}

void jpatchline_updatepath(t_jpatchline* x)
{
    using namespace kiv::patcherview;
    if (!x)
        return;
    CordState& st = cord_state(x);
    t_jgraphics* g = scratch_context();
    if (!g)
        return;
    jgraphics_new_path(g);
    double p, t;
    long k;
    animation_inputs(x, p, t, k);
    const ConnectionAnimation* anim = cord_animation(x);
    const CordParams cp = cord_params(x);

    t_pt* mid = nullptr;
    const t_atom_long m = cord_midpoints(x, &mid);
    double sx = 0, sy = 0, ex = 0, ey = 0;
    bool hasStart = jpatchline_getstartpoint(x, &sx, &sy) == 0;
    bool hasEnd = jpatchline_getendpoint(x, &ex, &ey) == 0;

    double f = cp.curveFactor;
    // A wide, nearly level cord is flattened: at equal heights the factor is halved, at a
    // difference of 10 it keeps three quarters.
    if (m == 0 && hasStart && hasEnd && std::fabs(ex - sx) > 20 && std::fabs(ey - sy) < 20)
        f = f - (20 - std::fabs(ey - sy)) / 40 * f;
    st.factor = f;
    st.curved = k;
    ++st.generation;

    // Odd widths are centred on half coordinates and even ones on whole ones, which keeps straight
    // edges sharp. Width 3 gives 0.5.
    const double o = cp.outline && static_cast<long>(cp.width) % 2 == 0 ? 0.0 : 0.5;
    const bool pending = !x->box1 || !x->box2;

    if (anim && anim->animateStart) {
        // A start that cannot be found borrows the end point, so the blend with the old position
        // has a target.
        if (!hasStart && hasEnd)
            sx = ex, sy = ey, hasStart = true;
        sx = sx * t + anim->oldX * (1 - t), sy = sy * t + anim->oldY * (1 - t);
    }
    if (hasStart) {
        jgraphics_move_to(g, trunc_o(sx, o), trunc_o(sy, o));
        double lx = sx, ly = sy;
        for (t_atom_long i = 0; i < m; ++i) {
            if (i == 0 && k && pending && x->straightthresh == 0)
                jpatchline_curveto(g, f, p, o, lx, ly, mid[0].x, mid[0].y);
            else
                jgraphics_line_to(g, trunc_o(mid[i].x, o), trunc_o(mid[i].y, o));
            lx = mid[i].x, ly = mid[i].y;
        }
        if (anim && anim->animateEnd) {
            double ox = ex, oy = ey;
            if (!hasEnd)
                ox = sx, oy = sy, hasEnd = true;
            ex = ox * t + anim->oldX * (1 - t), ey = oy * t + anim->oldY * (1 - t);
        }
        if (!hasEnd) {
            if (m > 0) {
                jgraphics_arc(g, trunc_o(mid[m - 1].x, o), trunc_o(mid[m - 1].y, o), 2, 0, 2 * std::numbers::pi);
            }
        } else if (k && (m == 0 || (m == 1 && pending && x->straightthresh == 0))) {
            jpatchline_curveto(g, f, p, o, lx, ly, ex, ey);
        } else {
            jgraphics_line_to(g, trunc_o(ex, o), trunc_o(ey, o));
        }
        // The old path goes only now; the new one is still in the scratch context and is
        // unaffected.
        jpatchline_freepath(x);
        jgraphics_path_roundcorners(g, k ? 50 * f : 3.0);
    } else {
        jpatchline_freepath(x);
    }
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    jgraphics_fill_extents(g, &x1, &y1, &x2, &y2);
    // Reversed extents are treated as an empty path with zero bounds.
    if (x2 < x1 || y2 < y1)
        x1 = y1 = x2 = y2 = 0;
    // A loose cord gets the larger margin, matching the radius of its end dot.
    const double grow = x->box1 && x->box2 ? 2.0 : 3.0;
    st.bounds = t_rect{x1 - grow, y1 - grow, x2 - x1 + 2 * grow, y2 - y1 + 2 * grow};
    x->cachedpath = jgraphics_copy_path(g);
    jgraphics_new_path(g);
}

t_jpath* jpatchline_getpath(t_jpatchline* x)
{
    if (!x)
        return nullptr;
    if (!x->cachedpath)
        jpatchline_updatepath(x);
    return static_cast<t_jpath*>(x->cachedpath);
}

t_jpath* jpatchline_getstrokedpath(t_jpatchline* x)
{
    using namespace kiv::patcherview;
    if (!x)
        return nullptr;
    if (!x->cachedstrokedpath) {
        t_jpath* path = jpatchline_getpath(x);
        if (!path)
            return nullptr;
        x->cachedstrokedpath = jgraphics_path_createstroked(path, cord_params(x).body(), JGRAPHICS_LINE_JOIN_MITER,
                                                           JGRAPHICS_LINE_CAP_ROUND);
    }
    return static_cast<t_jpath*>(x->cachedstrokedpath);
}

// Fetches the path first, because building it is what fills the bounds.
void jpatchline_getbounds(t_jpatchline* x, t_rect* r)
{
    if (!x || !r)
        return;
    *r = jpatchline_getpath(x) ? kiv::patcherview::cord_state(x).bounds : t_rect{};
}

double jpatchline_getpathfactor(t_jpatchline* x)
{
    return x ? kiv::patcherview::cord_state(x).factor : 0;
}

}
