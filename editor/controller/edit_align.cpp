// Lining boxes up, aligning an edge or centre, distributing them evenly, snapping them to a
// grid, and lining up boxes joined by cords. Each box moves through a recorded "setboxrect".
#include <algorithm>
#include <cmath>

#include "controller/geometry_internal.h"
#include "kiv/atom.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/jmarks.h"
#include "kiv/jpatchline.h"
#include "kiv/jsort.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

using namespace kiv::editor::controller;

namespace {

object* box_of(const atom& a)
{
    return static_cast<object*>(atom_getobj(&a));
}

// Nearest whole multiple of the grid, halves away from zero; v itself where that multiple
// cannot be computed (no grid, or one so fine that the division overflows).
double on_grid(double v, double grid)
{
    // The negated test also turns away NaN, which a plain test for grid <= 0 would let through.
    // With a grid of 15, 37 becomes 30 (2.47 rounds to 2) and 38 becomes 45 (2.53 rounds to 3).
    if (!(grid > 0) || !std::isfinite(grid))
        return v;
    const double snapped = std::round(v / grid) * grid;
    return std::isfinite(snapped) ? snapped : v;
}

bool usable_grid(double grid)
{
    return grid > 0 && std::isfinite(grid);
}

}  // namespace

extern "C" {

// Takes the name of the rectangle attribute, then the boxes. The wider spread of their positions
// decides between a row and a column: with x from 10 to 200 and y from 50 to 70 the boxes form a
// row, and each takes the y of the leftmost one. Equal spreads count as a column.
t_kiv_err jpatchercontroller_alignboxes_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    if (!x || argc < 3 || !argv)
        return 0;
    symbol* which = atom_getsym(argv);
    const std::vector<atom> boxes = resolve_boxes(x->patcher, argc - 1, argv + 1);
    // Checked before the command begins, so that a call with nothing to line up opens no
    // transaction.
    if (boxes.size() < 2)
        return 0;
    begin_command(x, "lineup");
    double minx = 1e10, maxx = -1e10, miny = 1e10, maxy = -1e10;
    for (const atom& a : boxes) {
        const t_rect r = box_rect(box_of(a), which);
        minx = std::min(minx, r.x);
        maxx = std::max(maxx, r.x);
        miny = std::min(miny, r.y);
        maxy = std::max(maxy, r.y);
    }
    const bool row = maxx - minx > maxy - miny;
    double ref = 0;
    for (const atom& a : boxes) {
        const t_rect r = box_rect(box_of(a), which);
        // The minimum came from these same rectangles and nothing has moved since, so an exact
        // comparison finds its box. If several boxes share the minimum, the first in the list sets
        // the reference.
        if (row ? r.x == minx : r.y == miny) {
            ref = row ? r.y : r.x;
            break;
        }
    }
    for (const atom& a : boxes) {
        t_rect r = box_rect(box_of(a), which);
        (row ? r.y : r.x) = ref;
        set_recorded_rect(x, which, box_of(a), r);
    }
    return jpatchercontroller_endtransaction(x);
}

t_kiv_err jpatchercontroller_alignboxes_specific_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    if (!x || argc < 4 || !argv)
        return 0;
    symbol* which = atom_getsym(argv);
    symbol* how = atom_getsym(argv + 1);
    const std::vector<atom> boxes = resolve_boxes(x->patcher, argc - 2, argv + 2);
    if (boxes.size() < 2)
        return 0;
    begin_command(x, how->name);
    // The common bounds are taken once, before the first move. Measured inside the loop, they
    // would shift as the boxes move.
    const t_rect span = span_of(boxes, which);
    const double right = span.x + span.width, bottom = span.y + span.height;
    for (const atom& a : boxes) {
        t_rect r = box_rect(box_of(a), which);
        // Sizes stay as they are. For bounds from 0 to 200, a box 50 wide goes to 0 for
        // align_left, 75 for align_center and 150 for align_right. An unknown name matches no
        // branch, and the box is given its present rectangle again.
        if (how == gensym("align_left"))
            r.x = span.x;
        else if (how == gensym("align_center"))
            r.x = (span.x + right) * 0.5 - r.width * 0.5;
        else if (how == gensym("align_right"))
            r.x = right - r.width;
        else if (how == gensym("align_top"))
            r.y = span.y;
        else if (how == gensym("align_middle"))
            r.y = (span.y + bottom) * 0.5 - r.height * 0.5;
        else if (how == gensym("align_bottom"))
            r.y = bottom - r.height;
        set_recorded_rect(x, which, box_of(a), r);
    }
    return jpatchercontroller_endtransaction(x);
}

// Takes the rectangle attribute, the direction and at least three boxes, since with two there is
// none between the ends to space out.
t_kiv_err jpatchercontroller_distribute_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    if (!x || argc < 5 || !argv)
        return 0;
    symbol* which = atom_getsym(argv);
    symbol* kind = atom_getsym(argv + 1);
    const bool across = kind == gensym("distribute_horizontally");
    if (!across && kind != gensym("distribute_vertically"))
        return 0;
    std::vector<atom> boxes = resolve_boxes(x->patcher, argc - 2, argv + 2);
    if (boxes.size() < 3)
        return 0;
    begin_command(x, kind->name);
    const t_rect span = span_of(boxes, which);
    double sum = 0;
    for (const atom& a : boxes) {
        const t_rect r = box_rect(box_of(a), which);
        sum += across ? r.width : r.height;
    }
    // For a span of 300 and three boxes 50, 60 and 70 wide, 120 is left over and each of the two
    // gaps gets 60.
    double gap = ((across ? span.width : span.height) - sum) / static_cast<double>(boxes.size() - 1);
    const auto n = static_cast<t_atom_long>(boxes.size());
    // The loop below places boxes in list order, starting from the first, so the list has to be
    // sorted by position before that.
    if (across)
        jpatcher_sortboxes_byxpos_sym(x->patcher, which, 1, n, boxes.data());
    else
        jpatcher_sortboxes_byypos_sym(x->patcher, which, 1, n, boxes.data());
    // Crowded boxes give a negative gap. Zero sets them edge to edge instead, so they can end
    // beyond their old bounds: widths adding up to 180 in a span of 150 still take 180.
    gap = std::max(gap, 0.0);
    const t_rect first = box_rect(box_of(boxes[0]), which);
    double at = across ? first.x + first.width + gap : first.y + first.height + gap;
    for (size_t i = 1; i < boxes.size(); ++i) {
        t_rect r = box_rect(box_of(boxes[i]), which);
        (across ? r.x : r.y) = at;
        at += (across ? r.width : r.height) + gap;
        set_recorded_rect(x, which, box_of(boxes[i]), r);
    }
    return jpatchercontroller_endtransaction(x);
}

// Takes the rectangle attribute, the horizontal and vertical grid, a flag for snapping sizes too,
// and the boxes. It does nothing during a replay, where the recorded box moves carry the change
// themselves.
t_kiv_err jpatchercontroller_applygrid_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    if (!x || argc < 4 || !argv || replaying(x))
        return 0;
    symbol* which = atom_getsym(argv);
    const double gx = atom_getfloat(argv + 1), gy = atom_getfloat(argv + 2);
    const bool size = atom_getlong(argv + 3) != 0;
    // One usable grid is enough, because on_grid hands back the values of the other axis
    // unchanged.
    if (!usable_grid(gx) && !usable_grid(gy))
        return -1;
    const std::vector<atom> boxes = resolve_boxes(x->patcher, argc - 4, argv + 4);
    begin_localized(x, "applygrid");
    for (const atom& a : boxes) {
        t_rect r = box_rect(box_of(a), which);
        r.x = on_grid(r.x, gx);
        r.y = on_grid(r.y, gy);
        if (size) {
            r.width = on_grid(r.width, gx);
            r.height = on_grid(r.height, gy);
        }
        set_recorded_rect(x, which, box_of(a), r);
    }
    return jpatchercontroller_endtransaction(x);
}

t_kiv_err jpatchercontroller_alignconnections_imp(t_jpatchercontroller* x, symbol*, t_atom_long count, atom* boxes)
{
    if (!x)
        return -1;
    t_jpatcher* p = x->patcher;
    // The temporary marks are pushed here and popped at the end, so any marks already in use
    // survive. An early return between the two would leave them unbalanced.
    jpatcher_box_pushtemp(p);
    jpatcher_box_cleartemp(p);
    t_atom_long n = 0;
    atom* cords = nullptr;
    const t_kiv_err found = jpatcher_getfullyconnectedlines(p, count, boxes, &n, &cords);
    bool opened = false;
    symbol* which = gensym("patching_rect");
    for (t_atom_long i = 0; i < n; ++i) {
        auto* l = static_cast<object*>(atom_getobj(cords + i));
        const t_atom_long outlet = jpatchline_get_outletnum(l), inlet = jpatchline_get_inletnum(l);
        // Only cords that use the first outlet or the first inlet take part.
        if (outlet != 0 && inlet != 0)
            continue;
        auto* src = reinterpret_cast<t_jbox*>(jpatchline_get_box1(l));
        auto* dst = reinterpret_cast<t_jbox*>(jpatchline_get_box2(l));
        t_rect out{}, in{};
        double extra = 0;
        jbox_ioplacement(src, nullptr, outlet, &out, &extra, 1);
        jbox_ioplacement(dst, nullptr, inlet, &in, &extra, 0);
        const t_rect rs = box_rect(reinterpret_cast<object*>(src), which);
        const t_rect rd = box_rect(reinterpret_cast<object*>(dst), which);
        // Horizontal distance from inlet centre to outlet centre. With the outlet at 120 and the
        // inlet at 100 it is 20: the lower end moves right by 20, or the upper end left by 20, to
        // make the cord vertical.
        const double d = (rs.x + out.x + out.width * 0.5) - (rd.x + in.x + in.width * 0.5);
        if (!opened) {
            begin_command(x, "lineupconnections");
            opened = true;
        }
        // A cord into a later inlet moves its source, any other its destination. The end that
        // stayed put is marked, and a marked box is not moved again, which keeps cords already
        // straightened against it in line.
        if (inlet != 0) {
            if (!jpatcher_box_checktemp(p, src)) {
                jpatcher_box_settemp(p, dst, 1);
                set_recorded_rect(x, which, reinterpret_cast<object*>(src), t_rect{rs.x - d, rs.y, rs.width, rs.height});
            }
        } else if (!jpatcher_box_checktemp(p, dst)) {
            jpatcher_box_settemp(p, src, 1);
            set_recorded_rect(x, which, reinterpret_cast<object*>(dst), t_rect{rd.x + d, rd.y, rd.width, rd.height});
        }
    }
    if (cords)
        sysmem_freeptr(cords);
    if (opened)
        jpatchercontroller_endtransaction(x);
    jpatcher_box_poptemp(p);
    return found;
}

}
