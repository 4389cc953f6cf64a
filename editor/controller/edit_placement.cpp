// Where new boxes go: collision avoidance to the right of other boxes, and auto-connection to
// the box or cord that was selected before the insertion.
#include <algorithm>
#include <cmath>

#include "controller/edits_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/jcordgeometry.h"
#include "kiv/jmarks.h"
#include "kiv/jpatchline.h"
#include "kiv/jtree.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::editor::controller {
namespace {

// Free space kept on each side of the moving boxes when testing for collisions.
constexpr double kCollisionMargin = 3;
// Largest shift to the right that is accepted. Beyond it the boxes stay where they were.
constexpr double kGiveUpShift = 500;
// Stands in for the height of a new box that still reports 0, so that it can be placed above
// another one.
constexpr double kEmptyBoxHeight = 25;

// Rectangles that only share an edge do not intersect. The collision loop relies on this: after
// moving to the right edge of an obstacle, that obstacle no longer counts as hit.
bool intersects(const t_rect& a, const t_rect& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

object* obj(const atom& a)
{
    return static_cast<object*>(atom_getobj(&a));
}

// Horizontal place of an inlet or outlet, used by the callers as a distance from the box's left
// edge.
double port_x(object* box, object* view, t_atom_long n, bool outlet)
{
    t_rect r{};
    jbox_ioplacement(reinterpret_cast<t_jbox*>(box), view, n, &r, nullptr, outlet ? 1 : 0);
    return r.x;
}

// The test belongs to the receiving box, so the destination is passed first, unlike the order of
// the parameters here.
bool can_connect(object* src, t_atom_long outlet, object* dst, t_atom_long inlet)
{
    return jbox_outletcanconnecttoinlet(reinterpret_cast<t_jbox*>(dst), reinterpret_cast<t_jbox*>(src), outlet, inlet) != 0;
}

// Does nothing when the boxes refuse the connection, so callers need not test first.
void connect(t_jpatchercontroller* x, object* src, t_atom_long outlet, object* dst, t_atom_long inlet)
{
    if (can_connect(src, outlet, dst, inlet))
        jpatchercontroller_doconnectobj(x->patcher, reinterpret_cast<t_jbox*>(src), outlet,
                                        reinterpret_cast<t_jbox*>(dst), inlet, 1, 0, 0);
}

// Rounds to the nearest multiple of the grid, halves away from zero.
double snap(double y, double g)
{
    // With a grid of 15, 37 becomes 44.5 and then 30, while 38 becomes 45.5 and then 45. The grid
    // must be greater than 0.
    const double shifted = y + (y <= 0 ? -0.5 * g : 0.5 * g);
    return shifted - std::fmod(shifted, g);
}

// One selected box: the new box is placed above or below it and joined to its nearest port.
void connect_to_box(t_jpatchercontroller* x, object* view, object* b, object* n, const t_pt& pt, double gap,
                    bool usemouse)
{
    symbol* which = rect_attr(view);
    const t_rect br = box_rect(b, which);
    t_rect nr = box_rect(n, which);
    // Without the mouse the new box is not moved. The box that lies higher feeds the lower one,
    // from first outlet to first inlet, and equal tops count as the new box being below.
    if (!usemouse) {
        if (b == n)
            return;
        if (nr.y >= br.y)
            connect(x, b, 0, n, 0);
        else
            connect(x, n, 0, b, 0);
        return;
    }
    atom target;
    atom_setobj(&target, b);
    t_jbox* found = nullptr;
    t_atom_long port = 0;
    // The point is compared with the vertical middle of the selected box. For a top of 100 and a
    // height of 20, a point at 105 puts the new box above, and one at 110 puts it below.
    const bool above = br.y + br.height * 0.5 > pt.y;
    if (above) {
        jpatcher_nearestinlet(x->patcher, view, 1, &target, &found, &port, pt.x, pt.y);
        if (nr.height == 0)
            nr.height = kEmptyBoxHeight;
        nr.y = br.y - nr.height - gap;
        // Lines up the new box's first outlet with the chosen inlet. With the box at 100, its
        // inlet 40 in and the outlet 5 in, the new box goes to 135.
        nr.x = br.x + port_x(b, view, port, false) - port_x(n, view, 0, true);
    } else {
        jpatcher_nearestoutlet(x->patcher, view, 1, &target, &found, &port, pt.x, pt.y);
        nr.y = br.y + br.height + gap;
        nr.x = br.x + port_x(b, view, port, true) - port_x(n, view, 0, false);
    }
    double gx = 0, gy = 0;
    jpatcher_get_gridsize(reinterpret_cast<object*>(x->patcher), &gx, &gy);
    // Only the vertical position is snapped; the horizontal one stays lined up with the port.
    if (object_attr_getlong(view, gensym("gridsnap")) && gy > 0)
        nr.y = snap(nr.y, gy);
    jbox_set_rect_for_sym(n, which, &nr);
    // The upper box feeds the lower one, so the direction of the cord follows the side chosen
    // above.
    if (above)
        connect(x, n, 0, b, port);
    else
        connect(x, b, port, n, 0);
}

// One selected cord and no box: the new box is spliced into the cord.
void splice_into_line(t_jpatchercontroller* x, object* view, object* line, object* n)
{
    object* a = jpatchline_get_box1(line);
    object* c = jpatchline_get_box2(line);
    const t_atom_long o = jpatchline_get_outletnum(line);
    const t_atom_long i = jpatchline_get_inletnum(line);
    // Both new connections are tested before anything is changed, so a box that does not fit
    // leaves the old cord in place.
    if (!a || !c || !can_connect(a, o, n, 0) || !can_connect(n, 0, c, i))
        return;
    // Fetched while the cord still exists, since it is removed below. Both new cords get this
    // formatting, and it is freed at the end.
    t_dictionary* format = jpatchline_getformatting(reinterpret_cast<t_jpatchline*>(line));
    symbol* which = rect_attr(view);
    const t_rect ar = box_rect(a, which);
    const t_rect cr = box_rect(c, which);
    t_rect nr = box_rect(n, which);
    // Halfway between the tops of the two end boxes: 100 and 200 give 150. The horizontal position
    // is kept.
    nr.y = ar.y + (cr.y - ar.y) * 0.5;
    jbox_set_rect_for_sym(n, which, &nr);
    atom la;
    atom_setobj(&la, line);
    jpatchercontroller_removelines(x, 1, &la);
    jpatcher_connectobj_withlineformat(x->patcher, reinterpret_cast<t_jbox*>(a), o, reinterpret_cast<t_jbox*>(n), 0,
                                       format);
    jpatcher_connectobj_withlineformat(x->patcher, reinterpret_cast<t_jbox*>(n), 0, reinterpret_cast<t_jbox*>(c), i,
                                       format);
    // The three boxes are listed in the order of the signal path and then spread out evenly by a
    // "distribute" message to the controller.
    std::vector<atom> three(3);
    atom_setobj(&three[0], a);
    atom_setobj(&three[1], n);
    atom_setobj(&three[2], c);
    std::vector<atom> args(2);
    atom_setsym(&args[0], gensym("patching_rect"));
    atom_setsym(&args[1], gensym("distribute_vertically"));
    args.insert(args.end(), three.begin(), three.end());
    send_to_self(x, "distribute", args);
    if (format)
        object_free(format);
}

}  // namespace

// Works from the selection that was saved before the insertion, not from the current one, which
// may already be the new boxes. It acts on exactly one selected box, or on exactly one cord with
// no box selected. Only the first new box is connected.
void autoconnect_newobjects(t_jpatchercontroller* x, const std::vector<atom>& boxes)
{
    object* view = x->view;
    if (!view || boxes.empty())
        return;
    const bool onebox = x->selectedboxcount == 1;
    const bool oneline = x->selectedboxcount == 0 && x->selectedlinecount == 1;
    if (!onebox && !oneline)
        return;
    object* n = obj(boxes[0]);
    const bool usemouse = preference("autoconnectusesmouseposition") != 0;
    double gx = 0, gy = 0;
    jpatcher_get_gridsize(reinterpret_cast<object*>(x->patcher), &gx, &gy);
    // The gap follows the grid but is at most 10: a grid of 15 gives 10, a grid of 5 gives 5.
    const double gap = std::min(gx, 10.0);
    if (onebox) {
        object* b = obj(x->selectedboxes[0]);
        t_pt pt{};
        // If the mouse is not to be used or is outside the canvas, a point just under the selected
        // box's left edge is used instead. It lies below the middle, so the new box goes
        // underneath.
        if (!usemouse || !mouse_in_canvas(view, &pt)) {
            const t_rect br = box_rect(b, rect_attr(view));
            pt = t_pt{br.x, br.y + br.height + gap};
        }
        connect_to_box(x, view, b, n, pt, gap, usemouse);
        return;
    }
    splice_into_line(x, view, obj(x->selectedlines[0]), n);
}

}  // namespace kiv::editor::controller

using namespace kiv::editor::controller;

// Shifts the given boxes to the right, as one group, until they are clear of all other boxes.
// Their vertical position does not change.
extern "C" t_kiv_err jpatchercontroller_movetoavoidcollision(t_jpatchercontroller* x, t_atom_long count, atom* boxes,
                                                             object* view)
{
    if (!x || count <= 0 || !boxes)
        return -1;
    symbol* which = rect_attr(view);
    const std::vector<atom> moving(boxes, boxes + count);
    t_rect r = span_of(moving, which);
    r = t_rect{r.x - kCollisionMargin, r.y - kCollisionMargin, r.width + 2 * kCollisionMargin,
               r.height + 2 * kCollisionMargin};
    t_rect t = r;
    t_atom_long n = 0;
    atom* all = nullptr;
    if (jpatcher_getboxes(x->patcher, &n, &all) != 0 || !all)
        return 0;
    // Takes the moving boxes out of the array and lowers n, since they would otherwise collide
    // with themselves.
    t_kiv_err err = jpatcher_excludeboxes(x->patcher, count, boxes, &n, all);
    if (err == 0) {
        // Each round jumps to the right edge of everything that was hit. That edge lies beyond
        // t.x, so every round moves further and the loop ends by finding room or by passing the
        // limit. A box at 100 is tested from 97; an obstacle ending at 150 moves t.x to 150, and
        // the shift of 53 puts the box at 153, the margin away.
        for (;;) {
            std::vector<atom> hit;
            for (t_atom_long i = 0; i < n; ++i)
                if (intersects(box_rect(obj(all[i]), which), t))
                    hit.push_back(all[i]);
            if (hit.empty())
                break;
            const t_rect s = span_of(hit, which);
            t.x = s.x + s.width;
            if (t.x - r.x > kGiveUpShift) {
                // Back to the start, which makes the shift below 0.
                t.x = r.x;
                break;
            }
        }
        move_boxes(x->patcher, which, t.x - r.x, 0, moving);
    }
    // The array from jpatcher_getboxes belongs to this function and is freed on both the success
    // and the error path.
    sysmem_freeptr(all);
    return err;
}
