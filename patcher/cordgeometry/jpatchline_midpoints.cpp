// Editing a cord's midpoints: insert, remove, move, shift, set all, line up; and the cord
// attributes and messages that reach them.
#include <cstring>
#include <vector>

#include "cordgeometry/cordgeometry_internal.h"
#include "cordgeometry/trail.h"
#include "jpatcher/jpatcher_attr_access.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/jcordgeometry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "classes/method_call.h"

namespace kiv::patcher {
namespace {

// Edits the midpoints of a cord and exposes them as attributes and messages. The points sit in one
// block at x->midpoints, behind a header of two integers that starts with the count; trail_of
// gives a view of that block, which goes stale when the block is replaced. Single-point edits
// change the block in place, while jpatchline_settrail replaces all points and serves both the
// "midpoints" attribute and jpatchline_lineup. Edits that succeed end by announcing the change.
constexpr t_atom_long kGrowth = 20;
constexpr long kReadOnly = 0x202;
// Length of the vertical run jpatchline_lineup puts at each end of a cord whose end is not below
// its start.
constexpr double kStub = 10;

t_kiv_err answer_points(t_atom_long* ac, atom** av, const std::vector<t_pt>& points)
{
    const auto n = static_cast<long>(2 * points.size());
    atom* a = answer_atoms(ac, av, n);
    // No points is a valid answer, so null is an error only when atoms were wanted.
    if (!a && n > 0)
        return -1;
    // Points are flattened to x, y, x, y: atom 3 is the y of point 1.
    for (long i = 0; i < n; ++i)
        atom_setfloat(a + i, i % 2 ? points[static_cast<size_t>(i / 2)].y : points[static_cast<size_t>(i / 2)].x);
    return 0;
}

std::vector<t_pt> midpoints_of(t_jpatchline* x)
{
    const Trail t = trail_of(x);
    if (!t.block)
        return {};
    // A copy, so it stays valid if the block is later replaced.
    return std::vector<t_pt>(t.points(), t.points() + t.count());
}

t_kiv_err get_midpoints(t_jpatchline* x, void*, t_atom_long* ac, atom** av)
{
    return answer_points(ac, av, midpoints_of(x));
}

t_kiv_err get_point(t_jpatchline* x, t_atom_long* ac, atom** av, bool start)
{
    t_pt p{};
    const t_kiv_err e = start ? jpatchline_getstartpoint(x, &p.x, &p.y) : jpatchline_getendpoint(x, &p.x, &p.y);
    return e ? e : answer_points(ac, av, {p});
}

t_kiv_err get_startpoint(t_jpatchline* x, void*, t_atom_long* ac, atom** av)
{
    return get_point(x, ac, av, true);
}

t_kiv_err get_endpoint(t_jpatchline* x, void*, t_atom_long* ac, atom** av)
{
    return get_point(x, ac, av, false);
}

t_kiv_err get_allpoints(t_jpatchline* x, void*, t_atom_long* ac, atom** av)
{
    std::vector<t_pt> points;
    t_pt p{};
    // An end without a box or a position is left out, so the list may start or stop at a midpoint
    // and readers cannot assume two extra points.
    if (x->box1 && jpatchline_getstartpoint(x, &p.x, &p.y) == 0)
        points.push_back(p);
    const std::vector<t_pt> mid = midpoints_of(x);
    points.insert(points.end(), mid.begin(), mid.end());
    if (x->box2 && jpatchline_getendpoint(x, &p.x, &p.y) == 0)
        points.push_back(p);
    return answer_points(ac, av, points);
}

}  // namespace

void add_midpoint_interface(kivclass* c)
{
    using kiv::objects::as_method;
    struct Decl {
        const char* name;
        long flags;
        method get;
        method set;
    };
    const Decl decls[] = {
        {"startpoint", kReadOnly, as_method(&get_startpoint), nullptr},
        {"endpoint", kReadOnly, as_method(&get_endpoint), nullptr},
        {"midpoints", 0, as_method(&get_midpoints), as_method(&jpatchline_settrail)},
        {"allpoints", kReadOnly, as_method(&get_allpoints), nullptr},
    };
    // An attribute that could not be created is skipped and the others are still added.
    for (const Decl& d : decls)
        if (void* attr = attribute_new(d.name, gensym("float64"), d.flags, d.get, d.set))
            class_addattr(c, attr);
    class_addmethod(c, as_method(&jpatchline_insertsegment), "insertsegment", atomtype_long, atomtype_float,
                    atomtype_float, 0);
    class_addmethod(c, as_method(&jpatchline_removesegment), "removesegment", atomtype_long, 0);
    class_addmethod(c, as_method(&jpatchline_setmidpoint), "setmidpoint", atomtype_long, atomtype_float,
                    atomtype_float, 0);
    class_addmethod(c, as_method(&jpatchline_offsetmidpoints), "offsetmidpoints", atomtype_float, atomtype_float, 0);
    class_addmethod(c, as_method(&jpatchline_straighten), "straighten", atomtype_gimmeback, 0);
    class_addmethod(c, as_method(&jpatchline_lineup), "lineup", 0);
}

}  // namespace kiv::patcher

extern "C" {

t_kiv_err jpatchline_insertsegment(t_jpatchline* x, t_atom_long index, double px, double py)
{
    using namespace kiv::patcher;
    // A cord without midpoints has no block: the first point makes one.
    if (!x || (!x->midpoints && jpatchline_alloctrail(x, 0) != 0))
        return -4;
    Trail t = trail_of(x);
    // A full block is swapped for one with 20 more places. The count and points are carried over
    // before the old block is freed, and if the allocation fails the old block stays in use and -4
    // is returned.
    if (t.count() >= t.capacity()) {
        auto grown = static_cast<t_atom_long*>(new_trail(t.capacity() + kGrowth));
        if (!grown)
            return -4;
        grown[0] = t.count();
        std::memcpy(grown + 2, t.points(), static_cast<size_t>(t.count()) * sizeof(t_pt));
        sysmem_freeptr(x->midpoints);
        x->midpoints = grown;
        // The view still refers to the freed block, so it has to be taken again.
        t = trail_of(x);
    }
    const t_atom_long n = t.count();
    t_pt* p = t.points();
    // With three points, inserting at 1 moves points 1 and 2 to places 2 and 3. Any index outside
    // 0 to n - 1, such as -1 or 3, appends instead.
    if (index >= 0 && index < n) {
        std::memmove(p + index + 1, p + index, static_cast<size_t>(n - index) * sizeof(t_pt));
        p[index] = t_pt{px, py};
    } else {
        p[n] = t_pt{px, py};
    }
    ++t.count();
    jpatchline_notifychanged(x);
    return 0;
}

t_kiv_err jpatchline_removesegment(t_jpatchline* x, t_atom_long index)
{
    using namespace kiv::patcher;
    const Trail t = trail_of(x);
    if (t.block && t.count() > 0) {
        const t_atom_long n = t.count();
        // An index out of range removes the last point: with three points, -1 and 7 both remove
        // point 2.
        if (index < 0 || index >= n)
            index = n - 1;
        // The ranges overlap, hence memmove; for the last point the length is zero and only the
        // count drops.
        std::memmove(t.points() + index, t.points() + index + 1, static_cast<size_t>(n - index - 1) * sizeof(t_pt));
        --t.count();
    }
    jpatchline_notifychanged(x);
    return 0;
}

t_kiv_err jpatchline_setmidpoint(t_jpatchline* x, t_atom_long index, double px, double py)
{
    const t_kiv_err e = jpatchline_dosetmidpoint(x, index, px, py);
    // A refused move is not announced, and its error goes back to the caller.
    if (e == 0)
        jpatchline_notifychanged(x);
    return e;
}

t_kiv_err jpatchline_offsetmidpoints(t_jpatchline* x, double dx, double dy)
{
    using namespace kiv::patcher;
    const Trail t = trail_of(x);
    if (!t.block || t.count() == 0)
        return 0;
    for (t_atom_long i = 0; i < t.count(); ++i) {
        t.points()[i].x += dx;
        t.points()[i].y += dy;
    }
    // Straightens only after all points have moved, passing the 0 that jpatchline_straighten uses
    // for no announcement; the change is announced on the next line.
    jpatchline_dostraighten(x, 0);
    jpatchline_notifychanged(x);
    return 0;
}

t_kiv_err jpatchline_straighten(t_jpatchline* x, symbol*, t_atom_long argc, atom* argv, atom*)
{
    // Announcing is the default: only an explicit first argument of 0 turns it off.
    const bool announce = argc < 1 || !argv || atom_getlong(argv) != 0;
    jpatchline_dostraighten(x, announce ? 1 : 0);
    return 0;
}

t_kiv_err jpatchline_settrail(t_jpatchline* x, void*, t_atom_long argc, atom* argv)
{
    using namespace kiv::patcher;
    if (!x || argc < 0 || (argc > 0 && !argv))
        return -1;
    // Atoms are taken in pairs and an odd last one is dropped, so five atoms give two points.
    const t_atom_long n = argc / 2;
    // No points on a cord without storage: nothing to store.
    if (n == 0 && !x->midpoints) {
        jpatchline_notifychanged(x);
        return 0;
    }
    // An empty list on a cord that has storage also passes here, and ends with a count of 0.
    if (t_kiv_err e = jpatchline_alloctrail(x, n))
        return e;
    // The patcher's paste offset is added to each point, so points set while it is nonzero land
    // shifted by that amount.
    const t_pt offset = x->patcher ? x->patcher->pasteoffset : t_pt{0, 0};
    const Trail t = trail_of(x);
    t.count() = n;
    for (t_atom_long i = 0; i < n; ++i)
        t.points()[i] = t_pt{atom_getfloat(argv + 2 * i) + offset.x, atom_getfloat(argv + 2 * i + 1) + offset.y};
    // A second pass, so that the count and all points are in place before jpatchline_dosetmidpoint
    // handles the first of them.
    for (t_atom_long i = 0; i < n; ++i)
        jpatchline_dosetmidpoint(x, i, t.points()[i].x, t.points()[i].y);
    jpatchline_straightenends(x);
    jpatchline_notifychanged(x);
    return 0;
}

void jpatchline_lineup(t_jpatchline* x)
{
    t_pt s{}, e{};
    if (jpatchline_getstartpoint(x, &s.x, &s.y) != 0 || jpatchline_getendpoint(x, &e.x, &e.y) != 0)
        return;
    std::vector<double> v;
    // The end lies below the start, so one horizontal run halfway is enough: from (10, 0) to (50,
    // 100) the points are (10, 50) and (50, 50).
    if (e.y > s.y) {
        const double m = (s.y + e.y) / 2;
        v = {s.x, m, e.x, m};
    } else {
        // Otherwise the cord leaves downwards, crosses at the middle x and enters from above: from
        // (10, 100) to (50, 40) the points are (10, 110), (30, 110), (30, 30) and (50, 30).
        const double c = (s.x + e.x) / 2;
        v = {s.x, s.y + kiv::patcher::kStub, c, s.y + kiv::patcher::kStub, c, e.y - kiv::patcher::kStub,
             e.x, e.y - kiv::patcher::kStub};
    }
    std::vector<atom> av(v.size());
    for (size_t i = 0; i < v.size(); ++i)
        atom_setfloat(&av[i], v[i]);
    // Going through jpatchline_settrail reuses its allocation, end straightening and announcement.
    jpatchline_settrail(x, nullptr, static_cast<t_atom_long>(av.size()), av.data());
}

}
