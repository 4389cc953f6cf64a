// Filters that narrow a list of boxes in place: by rectangle, by possible connections, by
// vertical position, by an attribute query and by the messages their objects understand.
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/jpatchline.h"
#include "kiv/objectnew.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "snapping/snapping_internal.h"

using namespace kiv::patcher::snapping;

namespace {

// Narrows a caller's list of boxes in place, so several filters can be run one after another on
// the same list. Each exported function checks its arguments and passes keep_if a test for one
// box; count and boxes then describe those that passed. The connector filters share
// keep_with_connector, and those that also look at positions add connectable_between_lines. A
// result of -1 from the argument checks leaves the list untouched.
t_rect rect_named(t_jbox* b, symbol* which)
{
    t_rect r{};
    jbox_get_rect_for_sym(reinterpret_cast<object*>(b), which, &r);
    return r;
}

// Whether a and b lie strictly on the same side of the line through p1 and p2.
bool same_side(t_pt a, t_pt b, t_pt p1, t_pt p2)
{
    // The sign tells on which side a point lies, and zero means on the line. For the line from (0,
    // 0) to (10, 0), the points (5, 3) and (2, 4) give 30 and 40 and share a side; a point with y
    // 0 gives 0 and fails.
    const auto side = [&](t_pt q) { return (p1.y - p2.y) * (q.x - p1.x) + (p2.x - p1.x) * (q.y - p1.y); };
    return side(a) * side(b) > 0;
}

// The query's test value T for one box's attribute value (see jpatcher_queryattr).
bool query_test(t_atom_long op, t_atom_long n, const atom* v, t_atom_long qn, const atom* q)
{
    if (n != qn)
        return false;
    if (op == 0) {
        // Types and raw values must match exactly, so the integer 1 does not equal the float 1.0.
        // Two empty lists are equal.
        for (t_atom_long i = 0; i < n; ++i)
            if (atom_gettype(v + i) != atom_gettype(q + i) || v[i].a_w.w_long != q[i].a_w.w_long)
                return false;
        return true;
    }
    // Both 1 and -1 run the same less-than test below; jpatcher_queryattr turns the result round
    // for 1.
    if (op != 1 && op != -1) {
        error("jpatcher_queryattr: unknown attr_op");
        return false;
    }
    if (n != 1) {
        error("jpatcher_queryattr: can't test array attr in this way");
        return false;
    }
    // The box's value decides how the two are compared, and the query's value is read as that
    // type.
    if (atom_gettype(v) == atomtype_long)
        return atom_getlong(v) < atom_getlong(q);
    if (atom_gettype(v) == atomtype_float)
        return atom_getfloat(v) < atom_getfloat(q);
    error("jpatcher_queryattr: not meaningful on this data type");
    return false;
}

// Keeps the candidates with one connector that passes the test.
template <class Test>
t_kiv_err keep_with_connector(t_jbox* box, bool inlets, t_atom_long* count, atom* boxes, Test test)
{
    if (!box)
        return -1;
    return keep_if(count, boxes, [&](t_jbox* c) {
        const t_atom_long n = inlets ? jbox_numinlets(c) : jbox_numoutlets(c);
        // One passing connector is enough. A box without connectors of the wanted kind is dropped.
        for (t_atom_long i = 0; i < n; ++i)
            if (test(c, i))
                return true;
        return false;
    });
}

t_kiv_err connectable_between_lines(t_jpatcher* p, object* view, t_jbox* box, t_atom_long index, t_atom_long* count,
                                    atom* boxes, const double* d, bool inlets)
{
    if (!p || !d)
        return -1;
    // The ten numbers are five points: a reference point, then two points for each of the two
    // lines.
    const t_pt ref{d[0], d[1]}, a1{d[2], d[3]}, a2{d[4], d[5]}, b1{d[6], d[7]}, b2{d[8], d[9]};
    return keep_with_connector(box, inlets, count, boxes, [&](t_jbox* c, t_atom_long i) {
        // The inlet's box comes first in this call, so the candidate and the fixed box change
        // places with the direction searched.
        const bool allowed =
            inlets ? jbox_outletcanconnecttoinlet(c, box, index, i) : jbox_outletcanconnecttoinlet(box, c, i, index);
        if (!allowed)
            return false;
        t_rect r{}, port{};
        double extra = 0;
        jbox_get_rect_for_view(reinterpret_cast<object*>(c), view, &r);
        jbox_ioplacement(c, view, i, &port, &extra, inlets ? 0 : 1);
        // The port's rectangle is relative to its box. A box at (100, 50) with a port at (10, 0)
        // sized 8 by 4 has its centre at (114, 52).
        const t_pt centre{r.x + port.x + port.width * 0.5, r.y + port.y + port.height * 0.5};
        // The centre must lie on the reference point's side of both lines, which places it in the
        // same region between them.
        return same_side(centre, ref, a1, a2) && same_side(centre, ref, b1, b2);
    });
}

}  // namespace

extern "C" {

t_kiv_err jpatcher_rectintersectsboxrect(t_jpatcher* p, t_rect* r, symbol* which, t_atom_long* count, atom* boxes)
{
    if (!p || !r || !which)
        return -1;
    return keep_if(count, boxes, [&](t_jbox* b) { return intersects(*r, rect_named(b, which)); });
}

t_kiv_err jpatcher_outletcanconnect(t_jpatcher* p, t_jbox* box, t_atom_long outlet, t_atom_long* count, atom* boxes)
{
    if (!p)
        return -1;
    // The candidates are destinations here, so their inlets are tried against the one outlet.
    return keep_with_connector(box, true, count, boxes,
                               [&](t_jbox* c, t_atom_long i) { return jbox_outletcanconnecttoinlet(c, box, outlet, i) != 0; });
}

t_kiv_err jpatcher_inletcanconnect(t_jpatcher* p, t_jbox* box, t_atom_long inlet, t_atom_long* count, atom* boxes)
{
    if (!p)
        return -1;
    // The candidates are sources here, so their outlets are tried against the one inlet.
    return keep_with_connector(box, false, count, boxes,
                               [&](t_jbox* c, t_atom_long i) { return jbox_outletcanconnecttoinlet(box, c, i, inlet) != 0; });
}

t_kiv_err jpatcher_boxverticalposition(t_jpatcher* p, char above, char usetop, t_atom_long* count, atom* boxes, double y)
{
    if (!p)
        return -1;
    return keep_if(count, boxes, [&](t_jbox* b) {
        const t_rect r = rect_named(b, gensym("patching_rect"));
        const double edge = usetop ? r.y : r.y + r.height;
        // Above is strict and below includes equality, so a box whose edge is exactly at y falls
        // under one of the two and not both.
        return above ? edge < y : edge >= y;
    });
}

t_kiv_err jpatcher_hasconnectableinletbetweenlines(t_jpatcher* p, object* view, t_jbox* box, t_atom_long index,
                                                   t_atom_long* count, atom* boxes, const double* points)
{
    return connectable_between_lines(p, view, box, index, count, boxes, points, true);
}

t_kiv_err jpatcher_hasconnectableoutletbetweenlines(t_jpatcher* p, object* view, t_jbox* box, t_atom_long index,
                                                    t_atom_long* count, atom* boxes, const double* points)
{
    return connectable_between_lines(p, view, box, index, count, boxes, points, false);
}

t_kiv_err jpatcher_queryattr(t_jpatcher* p, symbol* attr, t_atom_long op, t_atom_long negate, t_atom_long valuecount,
                             atom* values, t_atom_long* count, atom* boxes)
{
    if (!p || !attr || (valuecount > 0 && !values))
        return -1;
    // For single numbers, op 1 without negate keeps values not less than the query's. A value of 5
    // against 3 gives t false and n true, so the box stays. With op -1, n is false and the same
    // box goes.
    const bool n = op == 1 ? !negate : negate != 0;
    return keep_if(count, boxes, [&](t_jbox* b) {
        object* o = jbox_get_object(reinterpret_cast<object*>(b));
        t_atom_long vn = 0;
        atom* v = nullptr;
        // A box whose attribute cannot be read is dropped whether or not the query is negated.
        if (!o || object_attr_getvalueof(o, attr, &vn, &v) != 0) {
            if (v)
                sysmem_freeptr(v);
            return false;
        }
        const bool t = query_test(op, vn, v, valuecount, values);
        // The atoms were allocated for this call and are freed once the test has its result.
        if (v)
            sysmem_freeptr(v);
        return t != n;
    });
}

t_kiv_err jpatcher_understands(t_jpatcher* p, symbol* selector, t_atom_long* count, atom* boxes)
{
    if (!p || !selector)
        return -1;
    return keep_if(count, boxes, [&](t_jbox* b) {
        object* o = jbox_get_object(reinterpret_cast<object*>(b));
        // The object inside the box is asked, not the box itself, and a box without an object is
        // dropped.
        return o && my_object_getmethod(o, selector) != nullptr;
    });
}

}
