// A cord's start and end points, and storing midpoints with their snapping and the
// straightening of the first and last segment.
#include <algorithm>
#include <cmath>

#include "box/jbox_internal.h"
#include "cordgeometry/trail.h"
#include "kiv/jcordgeometry.h"
#include "kiv/sysmem.h"
#include "kiv/literal_symbol.h"

namespace kiv::patcher {
namespace {

// Works out where a cord's ends lie and stores its midpoints so that nearly straight segments
// become exactly straight. End points are computed afresh from the box's port and fall back to
// midpoints or the opposite end when that box is absent. jpatchline_straightenends decides the
// straightstart and straightend flags; jpatchline_dostraighten later reapplies them without
// deciding again. A midpoint can be set only once the trail exists and its count is above zero,
// and nothing here raises that count.
constexpr t_atom_long kLeastCapacity = 10;
// One hook serves every cord; while it is null the cached pointers are still cleared and only the
// call is skipped.
t_jpatchline_viewfree s_viewfree = nullptr;
constexpr double kStraightEnd = 6;

// The centre of a port of the box in patching coordinates (inlets one unit higher).
t_kiv_err port_centre(t_jbox* b, t_atom_long n, t_atom_long isoutlet, double* px, double* py)
{
    t_rect port{};
    if (t_kiv_err e = jbox_ioplacement(b, nullptr, n, &port, nullptr, isoutlet))
        return e;
    const t_rect& r = b->b_patching_rect;
    if (px)
        *px = r.x + port.x + port.width / 2;
    // The port's rectangle is relative to the box. With the box at y 50 and a port at y 0 of
    // height 4, an outlet gives 52 and an inlet 51.
    if (py)
        *py = r.y + port.y + port.height / 2 - (isoutlet ? 0 : 1);
    return 0;
}

// Which midpoints stand for the first and last segment's inner ends.
t_atom_long first_inner(t_jpatchline* x)
{
    // Without a box the first midpoint is itself the cord's start, so the segment's inner end is
    // the second one.
    return x->box1 ? 0 : 1;
}

t_atom_long last_inner(t_jpatchline* x, t_atom_long count)
{
    return x->box2 ? count - 1 : count - 2;
}

// Keeps the flagged end segments vertical.
void apply_straight_flags(t_jpatchline* x)
{
    // Callers ensure at least two midpoints, because an end without a box uses index 1 or n - 2.
    const Trail t = trail_of(x);
    const t_atom_long n = t.count();
    t_pt s{}, e{};
    if (x->straightstart && jpatchline_getstartpoint(x, &s.x, &s.y) == 0)
        t.points()[first_inner(x)].x = s.x;
    if (x->straightend && jpatchline_getendpoint(x, &e.x, &e.y) == 0)
        t.points()[last_inner(x, n)].x = e.x;
}

// The centre of the end's port; without that box the first (last) midpoint; without
// midpoints the other end when it has its box.
t_kiv_err end_point(t_jpatchline* x, bool start, double* px, double* py)
{
    if (t_jbox* b = start ? x->box1 : x->box2)
        return port_centre(b, start ? x->outletnum : x->inletnum, start ? 1 : 0, px, py);
    const Trail t = trail_of(x);
    if (t.block && t.count() > 0) {
        const t_pt& p = t.points()[start ? 0 : t.count() - 1];
        if (px)
            *px = p.x;
        if (py)
            *py = p.y;
        return 0;
    }
    // This check also stops the two end functions from calling each other forever: the opposite
    // end has its box, so it answers from the port at once.
    if (!(start ? x->box2 : x->box1))
        return -1;
    return start ? jpatchline_getendpoint(x, px, py) : jpatchline_getstartpoint(x, px, py);
}

bool near(double e, double at)
{
    // Both bounds are exclusive: for a port at x 100, 94.5 counts as near but 94 and 106 do not.
    return at - kStraightEnd < e && e < at + kStraightEnd;
}

}  // namespace

void release_view(t_jpatchline* x)
{
    // The hook gets 1 here, where the graphics go too, and 0 from jpatchline_freepath, which
    // leaves cachedgraphics alone.
    if (s_viewfree)
        s_viewfree(x, 1);
    x->cachedpath = x->cachedstrokedpath = x->cachedgraphics = nullptr;
}

void* new_trail(t_atom_long capacity)
{
    capacity = std::max(capacity, kLeastCapacity);
    const auto bytes = static_cast<t_ptr_uint>(2 * sizeof(t_atom_long) + capacity * sizeof(t_pt));
    // The memory is cleared, so the count starts at 0 and only the capacity needs writing.
    auto block = reinterpret_cast<t_atom_long*>(sysmem_newptrclear(bytes));
    if (block)
        block[1] = capacity;
    return block;
}

}  // namespace kiv::patcher

extern "C" {

t_kiv_err jpatchline_getstartpoint(t_jpatchline* x, double* px, double* py)
{
    return x ? kiv::patcher::end_point(x, true, px, py) : -1;
}

t_kiv_err jpatchline_getendpoint(t_jpatchline* x, double* px, double* py)
{
    return x ? kiv::patcher::end_point(x, false, px, py) : -1;
}

t_kiv_err jpatchline_alloctrail(t_jpatchline* x, t_atom_long capacity)
{
    using namespace kiv::patcher;
    if (!x)
        return -1;
    const Trail t = trail_of(x);
    if (t.block && t.capacity() >= std::max(capacity, kLeastCapacity))
        return 0;
    // The new block is made before the old one is freed, so a failure leaves the trail intact.
    // Midpoints are not carried over: a replaced block starts empty, and any Trail taken earlier
    // points to freed memory.
    void* block = new_trail(capacity);
    if (!block)
        return -4;
    if (x->midpoints)
        sysmem_freeptr(x->midpoints);
    x->midpoints = block;
    return 0;
}

t_kiv_err jpatchline_dosetmidpoint(t_jpatchline* x, t_atom_long index, double px, double py)
{
    using namespace kiv::patcher;
    const Trail t = trail_of(x);
    if (!t.block || t.count() == 0)
        return -1;
    const t_atom_long n = t.count();
    // An index out of range, negative ones included, means the last midpoint.
    if (index < 0 || index >= n)
        index = n - 1;
    if (x->straightthresh > 0) {
        t_pt ref{};
        bool have = true;
        // Snapping measures against the neighbour towards the start. A first midpoint without box1
        // uses the next midpoint, or the cord's end if it is the only one.
        if (index > 0)
            ref = t.points()[index - 1];
        else if (x->box1)
            have = jpatchline_getstartpoint(x, &ref.x, &ref.y) == 0;
        else if (n >= 2)
            ref = t.points()[1];
        else
            have = jpatchline_getendpoint(x, &ref.x, &ref.y) == 0;
        if (have) {
            const double dx = std::fabs(ref.x - px);
            const double dy = std::fabs(ref.y - py);
            // Only the axis with the smaller deviation can snap. With threshold 5 and reference
            // (100, 50), the point (103, 90) becomes (100, 90) and (160, 53) becomes (160, 50).
            // The first midpoint after box1 never snaps in y, which would make the segment leaving
            // the outlet horizontal.
            if (dx <= dy) {
                if (dx <= x->straightthresh)
                    px = ref.x;
            } else if (dy <= x->straightthresh && !(index == 0 && x->box1)) {
                py = ref.y;
            }
        }
    }
    t.points()[index] = t_pt{px, py};
    return 0;
}

void jpatchline_straightenends(t_jpatchline* x)
{
    using namespace kiv::patcher;
    const Trail t = trail_of(x);
    if (!t.block || t.count() < 2)
        return;
    const t_atom_long n = t.count();
    t_pt* p = t.points();
    t_pt s{}, e{};
    if (jpatchline_getstartpoint(x, &s.x, &s.y) == 0) {
        // A horizontal second segment lets the first midpoint slide along it until it is under the
        // port: from a port at x 100, (140, 60) and (200, 60) become (100, 60) and (200, 60). This
        // comes before the nearness test, so the flag is then set as well.
        if (p[0].y == p[1].y)
            p[0].x = s.x;
        const bool straight = near(p[first_inner(x)].x, s.x);
        if (straight)
            p[0].x = s.x;
        x->straightstart = straight ? 1 : 0;
    }
    if (jpatchline_getendpoint(x, &e.x, &e.y) == 0) {
        if (p[n - 1].y == p[n - 2].y)
            p[n - 1].x = e.x;
        const bool straight = near(p[last_inner(x, n)].x, e.x);
        if (straight)
            p[n - 1].x = e.x;
        x->straightend = straight ? 1 : 0;
    }
    // Needed for an end without a box: there the port position is the outer midpoint itself, and
    // this call moves the inner one into line with it.
    apply_straight_flags(x);
}

void jpatchline_dostraighten(t_jpatchline* x, t_atom_long announce)
{
    using namespace kiv::patcher;
    const Trail t = trail_of(x);
    if (!t.block || t.count() <= 1)
        return;
    apply_straight_flags(x);
    // The notice goes out whenever a flag is set, even if no midpoint actually moved.
    if ((x->straightstart || x->straightend) && announce)
        jpatchline_notifychanged(x);
}

void jpatchline_setviewfree(t_jpatchline_viewfree fn)
{
    kiv::patcher::s_viewfree = fn;
}

void jpatchline_freepath(t_jpatchline* x)
{
    if (!x)
        return;
    if (kiv::patcher::s_viewfree)
        kiv::patcher::s_viewfree(x, 0);
    x->cachedpath = nullptr;
    x->cachedstrokedpath = nullptr;
}

void jpatchline_notifychanged(t_jpatchline* x)
{
    if (!x)
        return;
    // The cached path is dropped before the notice, so a receiver that looks at the cord finds no
    // outdated path.
    jpatchline_freepath(x);
    kiv::patcher::line_notify(x->patcher, x, kiv::patcher::lit<"linechanged">());
}

}
