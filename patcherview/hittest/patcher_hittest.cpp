// The box of a view under a canvas point, topmost first, through views contained in boxes, and
// grid snapping of canvas points.
#include <cmath>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/jhittest.h"
#include "kiv/jmarks.h"
#include "kiv/jsnapping.h"
#include "kiv/jstacking.h"
#include "kiv/jtree.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace {

// Contained views can nest, and a damaged file can make them cycle.
constexpr int kMaxContainedDepth = 32;
// Levels of jboxview_hittest now running on this thread. It has to be shared between calls because
// the descent also passes through jpatcher_hittest and jbox_hittest, which carry no depth.
thread_local int s_containedDepth = 0;

object* as_object(void* p)
{
    return static_cast<object*>(p);
}

// Keeps the boxes a click can reach in this view.
void keep_clickable(t_jpatcher* p, object* view, t_atom_long* count, atom* boxes)
{
    const bool bglocked = jpatcher_get_bglocked(as_object(p)) != 0;
    const bool presentation = patcherview_get_presentation(view) != 0;
    // Compacts the array in place: kept is never ahead of i, so no unread entry is overwritten. A,
    // hidden B, C becomes A, C with a count of 2, in the same order.
    t_atom_long kept = 0;
    for (t_atom_long i = 0; i < *count; ++i) {
        object* b = as_object(atom_getobj(boxes + i));
        if (!b || jbox_get_hidden(b) || jbox_get_ignoreclick(b))
            continue;
        if (bglocked && jbox_get_background(b))
            continue;
        if (presentation && !jbox_get_presentation(b))
            continue;
        boxes[kept++] = boxes[i];
    }
    *count = kept;
}

}  // namespace

extern "C" {

t_kiv_err jpatcher_hittest(t_jpatcher* p, object* view, t_hittestresult* result, t_jbox** box, t_atom_long* index,
                           double x, double y)
{
    if (!p || !view)
        return -1;
    if (result)
        *result = HitTestNone;
    if (box)
        *box = nullptr;
    if (index)
        *index = 0;

    // The marks set below belong to this search alone. The push needs the matching pop at the end,
    // so nothing in between may return early.
    jpatcher_box_pushtemp(p);
    jpatcher_box_cleartemp(p);
    t_atom_long count = 0;
    atom* boxes = nullptr;
    const t_kiv_err err = jpatcher_getboxes(p, &count, &boxes);
    t_hittestresult found = HitTestNone;
    t_jbox* foundBox = nullptr;
    t_atom_long foundIndex = 0;
    if (boxes) {
        keep_clickable(p, view, &count, boxes);
        while (count > 0) {
            t_jbox* nearest = nullptr;
            // The nearest box can still miss, for instance at a rounded corner. It is then marked
            // and excluded, and the search repeats with the rest; each miss has to shrink the list
            // for the loop to end.
            jpatcher_nearestbox(p, view, count, boxes, &nearest, x, y);
            if (!nearest)
                break;
            t_hittestresult code = HitTestNone;
            t_atom_long n = 0;
            // Passes no modifiers, so cord priority follows the global setting here.
            jbox_hittest(nearest, view, 0, &code, &n, x, y);
            if (code != HitTestNone) {
                found = code, foundBox = nearest, foundIndex = n;
                break;
            }
            jpatcher_box_settemp(p, nearest, 1);
            jpatcher_excludemarkedboxes(p, &count, boxes);
        }
        sysmem_freeptr(boxes);
    }
    // The outputs are written only now, from locals, so nested searches cannot disturb them.
    if (result)
        *result = found;
    if (box)
        *box = foundBox;
    if (index)
        *index = foundIndex;
    jpatcher_box_poptemp(p);
    return err;
}

t_kiv_err jboxview_hittest(t_jbox* b, object* view, t_hittestresult* result, t_jbox** hitbox, t_atom_long* index,
                           double x, double y)
{
    if (result)
        *result = HitTestNone;
    if (hitbox)
        *hitbox = nullptr;
    if (index)
        *index = 0;
    object* record = b ? jbox_get_jboxview(b) : nullptr;
    object* inner = record && zgetfn(record, gensym("findcontainedview"))
                        ? as_object(object_method(record, gensym("findcontainedview"), view))
                        : nullptr;
    object* innerPatcher = inner ? as_object(object_attr_getobj(inner, gensym("patcher"))) : nullptr;
    // A box without a contained view here, or one nested too deep, is an ordinary miss: the
    // outputs keep their cleared values and the return is still 0.
    if (!innerPatcher || s_containedDepth >= kMaxContainedDepth)
        return 0;
    double offset[2] = {0, 0};
    // Turns a point of the box into one of the contained canvas: with an offset of (-20, 0), the
    // point (10, 5) becomes (30, 5).
    object_attr_getdouble_array(as_object(b), gensym("offset"), 2, offset);
    x -= offset[0], y -= offset[1];

    ++s_containedDepth;
    t_jbox* found = nullptr;
    jpatcher_hittest(reinterpret_cast<t_jpatcher*>(innerPatcher), inner, result, &found, index, x, y);
    if (hitbox)
        *hitbox = found;
    // When the box found holds a view itself, the deeper call clears and refills the same outputs,
    // so its answer replaces this level's. The point is first made relative to that box.
    if (found && jbox_get_jboxview(found)) {
        t_rect r{};
        jbox_get_rect_for_view(as_object(found), inner, &r);
        jboxview_hittest(found, inner, result, hitbox, index, x - r.x, y - r.y);
    }
    // Balances the increment; a return added between the two would leave the depth too high for
    // later searches on this thread.
    --s_containedDepth;
    return 0;
}

void jpatcher_snappointtogrid(t_jpatcher* p, double* x, double* y)
{
    if (!p)
        return;
    double grid[2] = {0, 0};
    jpatcher_get_gridsize(as_object(p), &grid[0], &grid[1]);
    double* values[2] = {x, y};
    for (int i = 0; i < 2; ++i) {
        const double g = grid[i];
        double* v = values[i];
        // Each axis stands alone: a null coordinate or a grid size that is not positive leaves
        // just that one unsnapped, and fmod never divides by 0.
        if (!v || !(g > 0))
            continue;
        // Adds half a step away from zero, then drops the remainder. With a grid of 15, 22 becomes
        // 29.5 and then 15, while 23 becomes 30.5 and then 30. Since fmod keeps the sign, -22
        // gives -15, and halfway points move away from zero.
        const double a = *v > 0 ? *v + 0.5 * g : *v - 0.5 * g;
        *v = a - std::fmod(a, g);
    }
}

}  // extern "C"
