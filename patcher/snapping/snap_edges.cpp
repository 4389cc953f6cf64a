// Snapping a point to the edges of nearby boxes, the box nearest a point, and the stacking
// order of a list of boxes.
#include <algorithm>
#include <cmath>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/jmarks.h"
#include "kiv/linklist.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "snapping/snapping_internal.h"

namespace kiv::patcher::snapping {

std::vector<t_jbox*> boxes_or_all(t_jpatcher* p, t_atom_long count, const atom* boxes)
{
    std::vector<t_jbox*> out;
    // Null atoms are dropped from a given list. If nothing is left the result is empty; it does
    // not fall back to all the boxes.
    if (count > 0 && boxes) {
        for (t_atom_long i = 0; i < count; ++i)
            if (auto* b = static_cast<t_jbox*>(atom_getobj(boxes + i)))
                out.push_back(b);
        return out;
    }
    for (t_atom_long i = 0, n = p->boxes ? linklist_getsize(p->boxes) : 0; i < n; ++i)
        out.push_back(static_cast<t_jbox*>(linklist_getindex(p->boxes, i)));
    return out;
}

t_rect view_rect(t_jbox* b, object* view)
{
    // Starts as an empty rectangle, so the result is defined even if the call below fills in
    // nothing.
    t_rect r{};
    jbox_get_rect_for_view(reinterpret_cast<object*>(b), view, &r);
    return r;
}

// The array must have room for all the kept boxes. Atoms past the new count keep their old
// contents.
void store(const std::vector<t_jbox*>& kept, t_atom_long* count, atom* boxes)
{
    for (size_t i = 0; i < kept.size(); ++i)
        atom_setobj(boxes + i, kept[i]);
    *count = static_cast<t_atom_long>(kept.size());
}

namespace {

bool contains(const t_rect& r, double x, double y)
{
    // The left and top edges belong to the box, the right and bottom ones do not, so a point on
    // the border of two adjoining boxes lies in just one. An empty rectangle contains nothing.
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

// The distance along one axis from the value to the span [lo, lo + size].
double gap(double v, double lo, double size)
{
    // For the span 20 to 50, the value 10 gives 10, 60 gives 10 and 35 gives 0.
    return v < lo ? lo - v : (v > lo + size ? v - (lo + size) : 0);
}

// The edge of each kind, and whether it is an x edge.
bool edge(const t_rect& r, t_atom_long kind, double& at)
{
    // SNAP_MIDDLE is the horizontal midline and so a y value; SNAP_CENTER, the default case, is
    // the vertical one and an x value.
    switch (kind) {
    case SNAP_LEFT: at = r.x; return true;
    case SNAP_TOP: at = r.y; return false;
    case SNAP_RIGHT: at = r.x + r.width; return true;
    case SNAP_BOTTOM: at = r.y + r.height; return false;
    case SNAP_MIDDLE: at = r.y + r.height * 0.5; return false;
    default: at = r.x + r.width * 0.5; return true;
    }
}

}  // namespace
}  // namespace kiv::patcher::snapping

using namespace kiv::patcher::snapping;

extern "C" {

// Reorders the atoms without comparing boxes: it marks the listed ones, then walks the patcher's
// own list and writes the marked ones back in the order met. The atoms should hold distinct boxes
// of this patcher, since each marked box is written once.
t_kiv_err jpatcher_sortboxes_byzorder(t_jpatcher* p, t_atom_long frontfirst, t_atom_long count, atom* boxes)
{
    if (!p || (count > 0 && !boxes))
        return -1;
    if (count < 2)
        return 0;
    // The marks are shared patcher state, so every path after this push has to reach the matching
    // pop below.
    jpatcher_box_pushtemp(p);
    jpatcher_box_cleartemp(p);
    jpatcher_box_marktemp(p, count, boxes);
    t_atom_long at = 0;
    const t_atom_long n = linklist_getsize(p->boxes);
    for (t_atom_long i = 0; i < n && at < count; ++i) {
        // The list runs back to front, so front first means reading it from the end: with three
        // boxes, the indices 2, 1, 0.
        auto* b = static_cast<t_jbox*>(linklist_getindex(p->boxes, frontfirst ? n - 1 - i : i));
        if (jpatcher_box_checktemp(p, b))
            atom_setobj(boxes + at++, b);
    }
    jpatcher_box_poptemp(p);
    return 0;
}

// A box containing the point beats all others, and among several the frontmost wins. Only when
// none contains it does the distance to the rectangles decide. With no boxes the result is null
// and the return still 0.
t_kiv_err jpatcher_nearestbox(t_jpatcher* p, object* view, t_atom_long count, atom* boxes, t_jbox** result, double x,
                              double y)
{
    if (!p || !result)
        return -1;
    *result = nullptr;
    const std::vector<t_jbox*> all = boxes_or_all(p, count, boxes);
    std::vector<atom> inside;
    for (t_jbox* b : all)
        if (contains(view_rect(b, view), x, y)) {
            atom a;
            atom_setobj(&a, b);
            inside.push_back(a);
        }
    if (!inside.empty()) {
        jpatcher_sortboxes_byzorder(p, 1, static_cast<t_atom_long>(inside.size()), inside.data());
        *result = static_cast<t_jbox*>(atom_getobj(inside.data()));
        return 0;
    }
    // This is a squared distance, so a box 100000 units away or more is never found.
    double best = 1e10;
    for (t_jbox* b : all) {
        const t_rect r = view_rect(b, view);
        const double dx = gap(x, r.x, r.width), dy = gap(y, r.y, r.height);
        // Comparing squares gives the same order as comparing distances: gaps of 3 and 4 count as
        // 25. The strict comparison keeps the earlier box on a tie.
        if (dx * dx + dy * dy < best) {
            best = dx * dx + dy * dy;
            *result = b;
        }
    }
    return 0;
}

// Narrows the boxes in steps: exclusion, visibility, then an edge within the distance. The nearest
// survivor is returned and only the coordinate across its edge is moved; a null return leaves the
// point as it was.
t_jbox* jpatcher_snappointtoobject(t_jpatcher* p, object* view, double* x, double* y, t_atom_long count, atom* boxes,
                                   double distance, t_atom_long excludedcount, atom* excluded, t_atom_long kind)
{
    if (!p || !x || !y || kind < SNAP_LEFT || kind > SNAP_CENTER)
        return nullptr;
    const std::vector<t_jbox*> given = boxes_or_all(p, count, boxes);
    if (given.empty())
        return nullptr;
    // Works on a copy, so the exclusion, which gets the list and its count by pointer, does not
    // touch the caller's atoms.
    std::vector<atom> list(given.size());
    for (size_t i = 0; i < given.size(); ++i)
        atom_setobj(&list[i], given[i]);
    t_atom_long n = static_cast<t_atom_long>(list.size());
    if (excludedcount > 0 && excluded)
        jpatcher_excludeboxes(p, excludedcount, excluded, &n, list.data());
    t_atom_long vn = 0;
    atom* va = nullptr;
    t_rect visible{};
    // Without a view, or with fewer than four values, the visibility test is skipped and all the
    // boxes stay candidates.
    const bool seen = view && object_attr_getvalueof(view, gensym("visiblecanvasrect"), &vn, &va) == 0 && vn >= 4;
    if (seen)
        visible = t_rect{atom_getfloat(va), atom_getfloat(va + 1), atom_getfloat(va + 2), atom_getfloat(va + 3)};
    // The atoms came from the attribute call and are released here even when there were too few to
    // use; the rectangle has already been copied out.
    if (va)
        sysmem_freeptr(va);
    std::vector<atom> near;
    for (t_atom_long i = 0; i < n; ++i) {
        auto* b = static_cast<t_jbox*>(atom_getobj(&list[i]));
        const t_rect r = view_rect(b, view);
        if (seen && !intersects(r, visible))
            continue;
        double at = 0;
        const bool across = edge(r, kind, at);
        // A right edge of 140 and an x of 137 pass with a distance of 5, and x later becomes 140.
        // This looks at one axis only, so the box may be far away along the other.
        if (std::fabs(at - (across ? *x : *y)) <= distance)
            near.push_back(list[i]);
    }
    // This return is needed: jpatcher_nearestbox takes an empty list to mean all the boxes and
    // would bring back those just filtered out.
    if (near.empty())
        return nullptr;
    t_jbox* found = nullptr;
    jpatcher_nearestbox(p, view, static_cast<t_atom_long>(near.size()), near.data(), &found, *x, *y);
    if (!found)
        return nullptr;
    double at = 0;
    // The edge is found first: the right side of an assignment is evaluated before its left.
    const bool across = edge(view_rect(found, view), kind, at);
    (across ? *x : *y) = at;
    return found;
}

}
