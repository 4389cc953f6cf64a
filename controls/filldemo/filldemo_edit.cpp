// The fill-demo box's handles, its drawing and the mouse editing of the gradient's geometry.
#include <algorithm>
#include <cmath>

#include "filldemo/filldemo.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/dictionary.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jstylefill.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

namespace kiv::controls::filldemo {
namespace {

// The axis grey also colours the dot. The other two draw a handle's ring: light when its point
// lies outside the box, dark when inside.
constexpr double kAxisGrey = 0.8;
constexpr double kOutsideGrey = 0.85;
constexpr double kInsideGrey = 0.25;
// Sizes are in box pixels, so handles and dot look the same however large the box is.
constexpr double kHandleSize = 8;
constexpr double kDotSize = 6;
// The dot keeps this far from the axis ends; a shorter axis holds it in the middle.
constexpr double kDotMargin = 8;

// Keeps a value strictly within the unit square, away from its edges. The limits serve both the
// handle computation and the dragged proportion.
double clamp_unit(double v)
{
    return std::clamp(v, 0.01, 0.99);
}

t_pt clamped(t_pt p)
{
    return {clamp_unit(p.x), clamp_unit(p.y)};
}

// Where the segment from a to b crosses the unit square's border.
t_pt crossing(t_pt a, t_pt b)
{
    t_pt at{0, 0};
    jgraphics_line_intersects_rect(a.x, a.y, b.x, b.y, t_rect{0, 0, 1, 1}, &at.x, &at.y);
    return at;
}

// The square of the given size centred on c, left and top edges inside.
bool in_square(t_pt m, t_pt c, double size)
{
    return jgraphics_ptinrect(m, t_rect{c.x - size / 2, c.y - size / 2, size, size}) != 0;
}

// Turns unit coordinates into box pixels: 0.25, 0.5 in a box of 200 by 100 becomes 50, 50.
t_pt scaled(t_pt p, double w, double h)
{
    return {p.x * w, p.y * h};
}

// The dot's drawn place on the axis from a to b (pixels), whose length was last drawn as length.
t_pt dot_position(const t_filldemo* x, t_pt a, t_pt b, double length)
{
    // On an axis of 40 pixels the margin is 8 / 40, so t stays within 0.2 and 0.8 and a proportion
    // of 0.05 is drawn at 0.2. Up to 16 pixels the two limits would meet or cross, which
    // std::clamp does not allow, and a length of 0 would divide by zero; the middle is used
    // instead.
    const double t = length <= 2 * kDotMargin
                         ? 0.5
                         : std::clamp(x->fs.proportion, kDotMargin / length, 1 - kDotMargin / length);
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
}

// Only adds the circle to the path; the caller fills or strokes it.
void circle(t_jgraphics* g, t_pt c, double diameter)
{
    jgraphics_ellipse(g, c.x - diameter / 2, c.y - diameter / 2, diameter, diameter);
}

// The attribute is written before the notification goes out, so whoever reacts to it finds the new
// fill in "bgcolor".
void changed(t_filldemo* x)
{
    write_back(x);
    object_notify(x, gensym("fill_dictionary_changed"), nullptr);
    jbox_redraw(&x->b);
}

}  // namespace

bool outside_unit(double px, double py)
{
    return jgraphics_ptinrect(t_pt{px, py}, t_rect{0, 0, 1, 1}) == 0;
}

void recompute_outside(t_filldemo* x)
{
    x->outside1 = outside_unit(x->fs.pt1_x, x->fs.pt1_y);
    x->outside2 = outside_unit(x->fs.pt2_x, x->fs.pt2_y);
}

// A point inside the square is its own handle. One outside gets the place where the axis crosses
// the border: with points 0.5, 0.5 and 1.5, 0.5 the second handle lands at 1, 0.5. With both
// outside, the first crossing is taken towards the previous second handle and the second from the
// new first one. Each is clamped first, so the line has an end inside and does cross the border.
// The result then depends on the last computation.
void compute_handles(t_filldemo* x)
{
    const t_pt p1{x->fs.pt1_x, x->fs.pt1_y}, p2{x->fs.pt2_x, x->fs.pt2_y};
    const bool in1 = !outside_unit(p1.x, p1.y), in2 = !outside_unit(p2.x, p2.y);
    const t_pt h1 = in1 ? p1 : crossing(p1, in2 ? p2 : clamped(x->handle2));
    const t_pt h2 = in2 ? p2 : crossing(in1 ? p1 : clamped(h1), p2);
    x->handle1 = h1;
    x->handle2 = h2;
}

// Passes the fill through a temporary dictionary, which is freed here after the attribute has been
// set from it.
void write_back(t_filldemo* x)
{
    t_dictionary* d = dictionary_new();
    fillspec_setdictionary(&x->fs, d);
    atom a;
    atom_setobj(&a, d);
    object_attr_setvalueof(x, gensym("bgcolor"), 1, &a);
    object_free(d);
}

void filldemo_draw(t_filldemo* x, t_jgraphics* g, double w, double h)
{
    t_rect box{0, 0, w, h};
    t_jpattern* fill = jgraphics_setfill_fromfillspec(g, &x->fs, &box);
    jgraphics_rectangle(g, 0, 0, w, h);
    jgraphics_fill(g);
    // The pattern must last until the fill is done, so it is destroyed only here.
    jgraphics_pattern_destroy(fill);
    if (!x->editmode)
        return;

    jgraphics_set_line_width(g, 2);
    jgraphics_set_source_rgba(g, kAxisGrey, kAxisGrey, kAxisGrey, 1);
    compute_handles(x);
    const t_pt a = scaled(x->handle1, w, h), b = scaled(x->handle2, w, h);
    jgraphics_move_to(g, a.x, a.y);
    jgraphics_line_to(g, b.x, b.y);
    jgraphics_stroke(g);
    // Kept for filldemo_press, so that the dot is looked for where it was last drawn.
    x->axislength = std::hypot(b.x - a.x, b.y - a.y);

    circle(g, dot_position(x, a, b, x->axislength), kDotSize);
    jgraphics_fill(g);

    const struct {
        t_pt at;
        bool outside;
    } handles[] = {{a, x->outside1}, {b, x->outside2}};
    // Drawn last, so the handles cover the ends of the axis. The circle is added twice because
    // filling uses up the path.
    for (const auto& hd : handles) {
        circle(g, hd.at, kHandleSize);
        jgraphics_set_source_rgba(g, 1, 1, 1, 1);
        jgraphics_fill(g);
        circle(g, hd.at, kHandleSize);
        const double grey = hd.outside ? kOutsideGrey : kInsideGrey;
        jgraphics_set_source_rgba(g, grey, grey, grey, 1);
        jgraphics_stroke(g);
    }
}

// Where targets overlap, the first handle wins over the second, and both win over the dot. The dot
// is tested with the handle's 8 pixels although it is drawn with 6, which makes it easier to
// catch. "drag_start" is sent even when nothing was hit.
void filldemo_press(t_filldemo* x, t_pt m, double w, double h)
{
    compute_handles(x);
    const t_pt a = scaled(x->handle1, w, h), b = scaled(x->handle2, w, h);
    if (in_square(m, a, kHandleSize))
        x->dragtarget = kFirst;
    else if (in_square(m, b, kHandleSize))
        x->dragtarget = kSecond;
    else if (in_square(m, dot_position(x, a, b, x->axislength), kHandleSize))
        x->dragtarget = kDot;
    else
        x->dragtarget = kNone;
    object_notify(x, gensym("drag_start"), nullptr);
}

void filldemo_drag(t_filldemo* x, t_pt m, double w, double h)
{
    if (x->dragtarget == kNone)
        return;
    if (x->dragtarget == kDot) {
        compute_handles(x);
        const t_pt h1 = x->handle1, h2 = x->handle2;
        const double dx = w * (h2.x - h1.x), dy = h * (h2.y - h1.y);
        const double squared = dx * dx + dy * dy;
        // Projects the mouse onto the axis in pixels, so the box's shape does not skew the result.
        // In a box of 200 by 100 with handles at 0, 0.5 and 1, 0.5, the mouse at 50, 80 gives (50
        // * 200 + 30 * 0) / 40000 = 0.25. Handles at the same place have no axis to project on and
        // give 0.
        x->fs.proportion = squared > 0 ? clamp_unit(((m.x - w * h1.x) * dx + (m.y - h * h1.y) * dy) / squared) : 0;
    } else {
        // Not clamped, so a point may leave the box: x 240 in a width of 200 is stored as 1.2 and
        // marked outside.
        const t_pt unit{m.x / w, m.y / h};
        const bool outside = jgraphics_ptinrect(m, t_rect{0, 0, w, h}) == 0;
        if (x->dragtarget == kFirst) {
            x->fs.pt1_x = unit.x;
            x->fs.pt1_y = unit.y;
            x->outside1 = outside;
        } else {
            x->fs.pt2_x = unit.x;
            x->fs.pt2_y = unit.y;
            x->outside2 = outside;
        }
        x->fs.pointsgiven = 1;
    }
    changed(x);
}

// Applies the last mouse position as one more drag step before announcing the end. "drag_end" is
// sent even if the press hit nothing, matching "drag_start".
void filldemo_release(t_filldemo* x, t_pt m, double w, double h)
{
    filldemo_drag(x, m, w, h);
    object_notify(x, gensym("drag_end"), nullptr);
}

}  // namespace kiv::controls::filldemo
