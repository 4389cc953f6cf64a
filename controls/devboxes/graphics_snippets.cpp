// The drawing snippets of the drawing tester. Unless a figure says otherwise it scales the
// context to the box and draws in the unit square with lines 0.04 wide.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "devboxes/graphics_tester.h"
#include "kiv/jfont.h"
#include "kiv/jgraphics_image.h"
#include "kiv/locatefile.h"
#include "kiv/post.h"

namespace kiv::controls::devboxes {
namespace {

// Offers a table of small drawing functions that snippet_at picks by index, each taking a context
// and the box's width and height. Most build a path and then fill or stroke it, and line width,
// cap, join and dash count at the stroke, not while the path is built. A few painters also need
// the tester being drawn: set_current_tester must name it before they run, and without it they
// draw empty text or nothing. The scroll figure alone carries state from one drawing to the next,
// in s_scroll.
void unit(t_jgraphics* g, double w, double h)
{
    jgraphics_scale(g, w, h);
    jgraphics_set_line_width(g, 0.04);
}

// Only builds the path, from (0.5, 0.1) to (0.9, 0.9), back by 0.4 to (0.5, 0.9) and along a curve
// to (0.5, 0.5). The caller decides whether to close it and how to paint it.
void arrow(t_jgraphics* g)
{
    jgraphics_move_to(g, 0.5, 0.1);
    jgraphics_line_to(g, 0.9, 0.9);
    jgraphics_rel_line_to(g, -0.4, 0.0);
    jgraphics_curve_to(g, 0.2, 0.9, 0.2, 0.5, 0.5, 0.5);
}

// The fill must preserve the path, or the stroke after it would have nothing left to draw.
void fill_blue_stroke_black(t_jgraphics* g)
{
    jgraphics_set_source_rgb(g, 0, 0, 1);
    jgraphics_fill_preserve(g);
    jgraphics_set_source_rgb(g, 0, 0, 0);
    jgraphics_stroke(g);
}

// The square of the group and offscreen figures.
void green_square(t_jgraphics* g)
{
    jgraphics_rectangle(g, 0.2, 0.2, 0.6, 0.6);
    jgraphics_set_source_rgba(g, 0, 1, 0, 1);
    jgraphics_fill_preserve(g);
    jgraphics_set_source_rgba(g, 0, 0, 1, 1);
    jgraphics_stroke(g);
}

void red_background(t_jgraphics* g)
{
    jgraphics_set_source_rgb(g, 1, 0, 0);
    jgraphics_rectangle(g, 0, 0, 1, 1);
    jgraphics_fill(g);
}

// The unit square and the project's sample image with its size; null without the image.
t_jsurface* unit_with_prototype(t_jgraphics* g, double w, double h, double* iw, double* ih)
{
    // The scaling is done before the search, so it stays in force even when null is returned.
    unit(g, w, h);
    char name[MAX_PATH_CHARS] = "prototypes1.png";
    short path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(name, &path, &type, nullptr, 0) != 0) {
        post("can't find prototypes1.png");
        return nullptr;
    }
    // The caller owns the surface and must destroy it. The sizes are written only when it exists,
    // and a file that is found but cannot be loaded gives null without a post.
    t_jsurface* s = jgraphics_image_surface_create_from_file(name, path);
    if (s) {
        *iw = jgraphics_image_surface_get_width(s);
        *ih = jgraphics_image_surface_get_height(s);
    }
    return s;
}

void rectangle(t_jgraphics* g, double w, double h)
{
    unit(g, w, h);
    // Centred on the origin, so of its corners only (0.5, 0.5) falls inside the box; two half
    // edges meeting there are what can be seen.
    jgraphics_rectangle(g, -0.5, -0.5, 1, 1);
    jgraphics_stroke(g);
}

// Both arcs join the same two points, at 45 and 180 degrees. With rising angles the arc spans 135
// degrees; the negative one goes the other way round and spans 225.
void arc_figure(t_jgraphics* g, double w, double h, bool negative)
{
    unit(g, w, h);
    const double xc = 0.5, yc = 0.5, r = 0.4, a1 = M_PI / 4, a2 = M_PI;
    (negative ? jgraphics_arc_negative : jgraphics_arc)(g, xc, yc, r, a1, a2);
    jgraphics_stroke(g);
    jgraphics_set_source_rgba(g, 1, 0.2, 0.2, 0.6);
    jgraphics_arc(g, xc, yc, 0.05, 0, 2 * M_PI);
    jgraphics_fill(g);
    jgraphics_set_line_width(g, 0.03);
    // The end points are worked out by hand to meet the arc: about (0.78, 0.78) for the first
    // angle and (0.1, 0.5) for the second.
    jgraphics_move_to(g, xc + r * std::cos(a1), yc + r * std::sin(a1));
    jgraphics_line_to(g, xc, yc);
    jgraphics_line_to(g, xc + r * std::cos(a2), yc + r * std::sin(a2));
    jgraphics_stroke(g);
}

void arc(t_jgraphics* g, double w, double h)
{
    arc_figure(g, w, h, false);
}

void arc_negative(t_jgraphics* g, double w, double h)
{
    arc_figure(g, w, h, true);
}

void curve_rectangle(t_jgraphics* g, double w, double h)
{
    unit(g, w, h);
    // Each curve has both control points on the same corner, which pulls it towards the corner
    // without reaching it. The four ends meet at the middles of the sides.
    jgraphics_move_to(g, 0.1, 0.5);
    jgraphics_curve_to(g, 0.1, 0.1, 0.1, 0.1, 0.5, 0.1);
    jgraphics_curve_to(g, 0.9, 0.1, 0.9, 0.1, 0.9, 0.5);
    jgraphics_curve_to(g, 0.9, 0.9, 0.9, 0.9, 0.5, 0.9);
    jgraphics_curve_to(g, 0.1, 0.9, 0.1, 0.9, 0.1, 0.5);
    jgraphics_close_path(g);
    jgraphics_set_source_rgb(g, 0.5, 0.5, 1);
    jgraphics_fill_preserve(g);
    jgraphics_set_source_rgba(g, 0.5, 0, 0, 0.5);
    jgraphics_stroke(g);
}

void curve_to(t_jgraphics* g, double w, double h)
{
    unit(g, w, h);
    jgraphics_move_to(g, 0.1, 0.5);
    jgraphics_curve_to(g, 0.4, 0.9, 0.6, 0.1, 0.9, 0.5);
    jgraphics_stroke(g);
    jgraphics_set_source_rgba(g, 1, 0.2, 0.2, 0.6);
    jgraphics_set_line_width(g, 0.03);
    // These two lines join each end of the curve to its control point, showing the direction in
    // which the curve leaves and arrives.
    jgraphics_move_to(g, 0.1, 0.5);
    jgraphics_line_to(g, 0.4, 0.9);
    jgraphics_move_to(g, 0.6, 0.1);
    jgraphics_line_to(g, 0.9, 0.5);
    jgraphics_stroke(g);
}

void fill_and_stroke2(t_jgraphics* g, double w, double h)
{
    unit(g, w, h);
    arrow(g);
    jgraphics_close_path(g);
    // A second closed shape in the same path, a diamond through (0.25, 0.1), (0.45, 0.3), (0.25,
    // 0.5) and (0.05, 0.3). One fill and one stroke then paint both shapes.
    jgraphics_move_to(g, 0.25, 0.1);
    jgraphics_rel_line_to(g, 0.2, 0.2);
    jgraphics_rel_line_to(g, -0.2, 0.2);
    jgraphics_rel_line_to(g, -0.2, -0.2);
    jgraphics_close_path(g);
    fill_blue_stroke_black(g);
}

void fill_and_stroke(t_jgraphics* g, double w, double h)
{
    unit(g, w, h);
    arrow(g);
    jgraphics_close_path(g);
    fill_blue_stroke_black(g);
}

void gradient(t_jgraphics* g, double w, double h)
{
    unit(g, w, h);
    t_jpattern* linear = jgraphics_pattern_create_linear(0, 0, 0, 1);
    jgraphics_pattern_add_color_stop_rgba(linear, 0, 1, 1, 1, 1);
    jgraphics_pattern_add_color_stop_rgba(linear, 1, 0, 0, 0, 1);
    jgraphics_rectangle(g, 0, 0, 1, 1);
    jgraphics_set_source(g, linear);
    jgraphics_fill(g);
    // A pattern is destroyed only after the fill that uses it.
    jgraphics_pattern_destroy(linear);
    // The two circles have different centres, 0.45 and 0.4 across, so the white spot sits off the
    // middle of the ball.
    t_jpattern* radial = jgraphics_pattern_create_radial(0.45, 0.4, 0.1, 0.4, 0.4, 0.5);
    jgraphics_pattern_add_color_stop_rgba(radial, 0, 1, 1, 1, 1);
    jgraphics_pattern_add_color_stop_rgba(radial, 1, 0, 0, 0, 1);
    jgraphics_set_source(g, radial);
    jgraphics_arc(g, 0.5, 0.5, 0.3, 0, 2 * M_PI);
    jgraphics_fill(g);
    jgraphics_pattern_destroy(radial);
}

void image(t_jgraphics* g, double w, double h)
{
    double iw = 0, ih = 0;
    t_jsurface* s = unit_with_prototype(g, w, h, &iw, &ih);
    if (!s)
        return;
    // The transforms act on a point in reverse order: the image is centred on the origin, shrunk
    // to the unit square, turned by 45 degrees and moved to the middle. For an image 200 by 100,
    // the point (100, 50) goes to (0, 0) and ends at (0.5, 0.5).
    jgraphics_translate(g, 0.5, 0.5);
    jgraphics_rotate(g, M_PI / 4);
    jgraphics_scale(g, 1 / iw, 1 / ih);
    jgraphics_translate(g, -0.5 * iw, -0.5 * ih);
    jgraphics_set_source_surface(g, s, 0, 0);
    jgraphics_rectangle(g, 0, 0, iw, ih);
    jgraphics_fill(g);
    jgraphics_surface_destroy(s);
}

void imagepattern(t_jgraphics* g, double w, double h)
{
    double iw = 0, ih = 0;
    t_jsurface* s = unit_with_prototype(g, w, h, &iw, &ih);
    if (!s)
        return;
    t_jpattern* p = jgraphics_pattern_create_for_surface(s);
    jgraphics_pattern_set_extend(p, JGRAPHICS_EXTEND_REPEAT);
    jgraphics_translate(g, 0.5, 0.5);
    jgraphics_rotate(g, M_PI / 4);
    // A unit square has a diagonal of about 1.41; shrunk by that factor and turned by 45 degrees,
    // its corners just touch the sides of the box.
    jgraphics_scale(g, 1 / std::sqrt(2.0), 1 / std::sqrt(2.0));
    jgraphics_translate(g, -0.5, -0.5);
    t_jgraphics_matrix m;
    // The pattern's matrix leads from drawing coordinates to image pixels. A step of 1 across the
    // square covers 5 * iw pixels, so with the repeat the image appears five times in each
    // direction.
    jgraphics_matrix_init_scale(&m, iw * 5.0, ih * 5.0);
    jgraphics_pattern_set_matrix(p, &m);
    jgraphics_set_source(g, p);
    jgraphics_rectangle(g, 0, 0, 1, 1);
    jgraphics_fill(g);
    jgraphics_pattern_destroy(p);
    jgraphics_surface_destroy(s);
}

void path(t_jgraphics* g, double w, double h)
{
    unit(g, w, h);
    arrow(g);
    jgraphics_stroke(g);
}

// Adds a separate line to the path without stroking it, so callers can gather several under one
// stroke.
void vertical(t_jgraphics* g, double x, double y1, double y2)
{
    jgraphics_move_to(g, x, y1);
    jgraphics_line_to(g, x, y2);
}

void set_line_cap(t_jgraphics* g, double w, double h)
{
    unit(g, w, h);
    jgraphics_set_line_width(g, 0.12);
    const t_jgraphics_line_cap caps[] = {JGRAPHICS_LINE_CAP_BUTT, JGRAPHICS_LINE_CAP_ROUND, JGRAPHICS_LINE_CAP_SQUARE};
    // Each line has its own stroke, because a stroke uses one cap for its whole path. They stand
    // at 0.25, 0.5 and 0.75.
    for (int i = 0; i < 3; ++i) {
        jgraphics_set_line_cap(g, caps[i]);
        vertical(g, 0.25 * (i + 1), 0.2, 0.8);
        jgraphics_stroke(g);
    }
    // The thin red lines go over the same points with plain ends, so the length that round and
    // square caps add shows beyond them.
    jgraphics_set_line_cap(g, JGRAPHICS_LINE_CAP_BUTT);
    jgraphics_set_source_rgb(g, 1, 0.2, 0.2);
    jgraphics_set_line_width(g, 0.01);
    for (int i = 0; i < 3; ++i)
        vertical(g, 0.25 * (i + 1), 0.2, 0.8);
    jgraphics_stroke(g);
}

void set_line_join(t_jgraphics* g, double w, double h)
{
    unit(g, w, h);
    jgraphics_set_line_width(g, 0.16);
    const t_jgraphics_line_join joins[] = {JGRAPHICS_LINE_JOIN_MITER, JGRAPHICS_LINE_JOIN_BEVEL,
                                           JGRAPHICS_LINE_JOIN_ROUND};
    const double ys[] = {0.33, 0.63, 0.93};
    // Each figure is a peak 0.2 high, the first from (0.3, 0.33) over (0.5, 0.13) to (0.7, 0.33),
    // stroked alone so that it gets its own join.
    for (int i = 0; i < 3; ++i) {
        jgraphics_move_to(g, 0.3, ys[i]);
        jgraphics_rel_line_to(g, 0.2, -0.2);
        jgraphics_rel_line_to(g, 0.2, 0.2);
        jgraphics_set_line_join(g, joins[i]);
        jgraphics_stroke(g);
    }
    jgraphics_set_line_join(g, JGRAPHICS_LINE_JOIN_MITER);
}

void dash(t_jgraphics* g, double w, double h)
{
    unit(g, w, h);
    // Lengths of line and gap in turn: 0.2 drawn, 0.05 skipped, 0.05 drawn, 0.05 skipped,
    // repeating after 0.35.
    double dashes[] = {0.2, 0.05, 0.05, 0.05};
    jgraphics_set_dash(g, dashes, 4, 0);
    arrow(g);
    jgraphics_stroke(g);
    // A count of 0 brings back solid lines, so the dashes do not carry over to later drawing on
    // this context.
    jgraphics_set_dash(g, nullptr, 0, 0);
}

void long_lines(t_jgraphics* g, double w, double h)
{
    unit(g, w, h);
    const double colours[4][3] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 4; ++i) {
        jgraphics_set_source_rgb(g, colours[i][0], colours[i][1], colours[i][2]);
        // The box is only 1 high here, so nearly all of each line lies outside it; the last runs
        // from -80 to 80 at 0.4 across.
        vertical(g, 0.1 * (i + 1), -50.0 - 10 * i, 50.0 + 10 * i);
        jgraphics_stroke(g);
    }
}

void multi_segment_caps(t_jgraphics* g, double w, double h)
{
    unit(g, w, h);
    for (double y : {0.3, 0.5, 0.7}) {
        jgraphics_move_to(g, 0.2, y);
        jgraphics_line_to(g, 0.8, y);
    }
    // Width and cap may follow the path, since they are read at the stroke. Each of the three
    // separate lines gets round ends of its own.
    jgraphics_set_line_width(g, 0.12);
    jgraphics_set_line_cap(g, JGRAPHICS_LINE_CAP_ROUND);
    jgraphics_stroke(g);
    jgraphics_set_line_cap(g, JGRAPHICS_LINE_CAP_BUTT);
}

void self_intersect(t_jgraphics* g, double w, double h)
{
    unit(g, w, h);
    // The path runs right to 0.7, turns back over itself to 0.5 and then goes down, so a thick
    // stroke covers part of its own track.
    jgraphics_move_to(g, 0.3, 0.3);
    jgraphics_line_to(g, 0.7, 0.3);
    jgraphics_line_to(g, 0.5, 0.3);
    jgraphics_line_to(g, 0.5, 0.7);
    jgraphics_set_line_width(g, 0.22);
    jgraphics_set_line_cap(g, JGRAPHICS_LINE_CAP_ROUND);
    jgraphics_set_line_join(g, JGRAPHICS_LINE_JOIN_ROUND);
    jgraphics_stroke(g);
    jgraphics_set_line_cap(g, JGRAPHICS_LINE_CAP_BUTT);
    jgraphics_set_line_join(g, JGRAPHICS_LINE_JOIN_MITER);
}

void clock(t_jgraphics* g, double w, double h)
{
    unit(g, w, h);
    jgraphics_set_source_rgb(g, 1, 1, 1);
    jgraphics_rectangle(g, 0, 0, 1, 1);
    jgraphics_fill(g);
    jgraphics_set_line_width(g, 0.1);
    jgraphics_set_line_cap(g, JGRAPHICS_LINE_CAP_ROUND);
    jgraphics_set_source_rgb(g, 0, 0, 0);
    jgraphics_arc(g, 0.5, 0.5, 0.4, 0, 2 * M_PI);
    jgraphics_stroke(g);
    jgraphics_set_source_rgba(g, 1, 1, 1, 0.6);
    jgraphics_arc(g, 0.5, 0.9, 0.05, 0, 2 * M_PI);
    jgraphics_fill(g);
    jgraphics_set_source_rgba(g, 0.2, 0.2, 1, 0.6);
    // The long hand is 0.4 long and points at 50 minutes. The short one is 0.2 long and stands 6
    // degrees before the 3, which is 2.8 hours, so the clock reads about ten to three.
    jgraphics_move_to(g, 0.5, 0.5);
    jgraphics_rel_line_to(g, -0.3464, -0.2);
    jgraphics_move_to(g, 0.5, 0.5);
    jgraphics_rel_line_to(g, 0.1989, -0.0209);
    jgraphics_stroke(g);
    jgraphics_set_line_cap(g, JGRAPHICS_LINE_CAP_BUTT);
}

void group(t_jgraphics* g, double w, double h)
{
    unit(g, w, h);
    red_background(g);
    // Fill and outline are gathered in the group and blended as one picture. Half of green over
    // red gives (0.5, 0.5, 0), and no fill shows through the blue outline, as it would if each
    // were drawn at half strength.
    jgraphics_push_group(g);
    green_square(g);
    jgraphics_pop_group_to_source(g);
    jgraphics_paint_with_alpha(g, 0.5);
}

// Reaches the same half-strength square as the group figure, but by way of a surface of the box's
// size in pixels. The size is at least 1 each way, even for an empty box.
void offscreen(t_jgraphics* g, double w, double h)
{
    const int sw = std::max(1, static_cast<int>(w)), sh = std::max(1, static_cast<int>(h));
    unit(g, w, h);
    red_background(g);
    t_jsurface* s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, sw, sh);
    t_jgraphics* off = jgraphics_create(s);
    unit(off, w, h);
    green_square(off);
    // Drawing on the surface ends here, before it is used as a source.
    jgraphics_destroy(off);
    t_jpattern* p = jgraphics_pattern_create_for_surface(s);
    t_jgraphics_matrix m;
    // With the context's own matrix, a point of the unit square finds the surface pixel it was
    // drawn to: under a plain scale to 200 by 100, (0.5, 0.5) leads to (100, 50).
    jgraphics_get_matrix(g, &m);
    jgraphics_pattern_set_matrix(p, &m);
    jgraphics_set_source(g, p);
    jgraphics_paint_with_alpha(g, 0.5);
    jgraphics_pattern_destroy(p);
    jgraphics_surface_destroy(s);
}

// Works in pixels. The two squares of 100 overlap when the box is under 200 both ways, and the
// even-odd rule leaves the overlap empty: in a box 150 by 150 that is the part from 50 to 100.
void doughnut(t_jgraphics* g, double w, double h)
{
    jgraphics_set_fill_rule(g, JGRAPHICS_FILL_RULE_EVEN_ODD);
    jgraphics_rectangle(g, 0, 0, 100, 100);
    jgraphics_rectangle(g, w - 100, h - 100, 100, 100);
    jgraphics_set_source_rgb(g, 0.2, 0.8, 0);
    jgraphics_fill(g);
    jgraphics_set_fill_rule(g, JGRAPHICS_FILL_RULE_WINDING);
}

void fill_path_with_surface(t_jgraphics* g, double w, double h)
{
    const int sw = std::max(1, static_cast<int>(w)), sh = std::max(1, static_cast<int>(h));
    t_jsurface* s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, sw, sh);
    t_jgraphics* off = jgraphics_create(s);
    jgraphics_set_source_rgb(off, 0, 0, 0);
    jgraphics_set_line_width(off, 5);
    // Starting at -h lets the slanted lines reach the lower left corner: with h at 100, the first
    // runs from (-100, 0) to (0, 100).
    for (double x = -h; x < w; x += 12.5) {
        jgraphics_move_to(off, x, 0);
        jgraphics_line_to(off, x + h, h);
    }
    jgraphics_stroke(off);
    jgraphics_destroy(off);
    t_jpattern* p = jgraphics_pattern_create_for_surface(s);
    const double round = std::min(w, h);
    jgraphics_rectangle_rounded(g, 0, 0, w, h, round, round);
    jgraphics_set_source(g, p);
    // The rounded path is kept so that the black outline follows the edge of the striped fill.
    jgraphics_fill_preserve(g);
    jgraphics_set_source_rgb(g, 0, 0, 0);
    jgraphics_set_line_width(g, 2);
    jgraphics_stroke(g);
    jgraphics_pattern_destroy(p);
    jgraphics_surface_destroy(s);
}

// Rounding down the middle puts the lines at known places between pixels. With w at 301, m is 150:
// the line at 150.5 covers just the pixel column from 150 to 151, while the one at 160 covers half
// of two columns and looks softer.
void antialiased_lines(t_jgraphics* g, double w, double h)
{
    const double m = std::floor(w / 2);
    jgraphics_set_source_rgb(g, 0, 0, 0);
    jgraphics_set_line_width(g, 1);
    vertical(g, m + 0.5, 0, h);
    vertical(g, m + 10, 0, h);
    jgraphics_move_to(g, m + 10, 0);
    jgraphics_line_to(g, m + 100, h);
    jgraphics_move_to(g, m - 10.5, 0);
    jgraphics_line_to(g, m - 100.5, h);
    jgraphics_stroke(g);
}

// The 256 by 256 surface is stretched to the box, whatever its shape.
void image_surface_draw(t_jgraphics* g, double w, double h)
{
    t_jsurface* s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            jgraphics_image_surface_set_pixel(s, x, y, t_jrgba{0.1, 0.1, 1, 1});
    jgraphics_image_surface_draw(g, s, t_rect{0, 0, 256, 256}, t_rect{0, 0, w, h});
    jgraphics_surface_destroy(s);
}

// Gives an empty text when no tester is set or it has none, so callers need no null test. The
// characters belong to the symbol and must not be freed.
const char* tester_text()
{
    t_jgraphics_tester* x = current_tester();
    return x && x->text ? x->text->name : "";
}

// Draws the text in nine cells, one for each pairing of a horizontal and a vertical justification.
// A single layout is refilled for each cell and drawn before the next refill.
void textlayout(t_jgraphics* g, double w, double h)
{
    t_jfont* font = jfont_create("Arial", JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_NORMAL, 16);
    t_jtextlayout* layout = jtextlayout_create();
    t_jrgba black{0, 0, 0, 1};
    jtextlayout_settextcolor(layout, &black);
    const int across[] = {JGRAPHICS_TEXT_JUSTIFICATION_LEFT, JGRAPHICS_TEXT_JUSTIFICATION_HCENTERED,
                          JGRAPHICS_TEXT_JUSTIFICATION_RIGHT};
    const int down[] = {JGRAPHICS_TEXT_JUSTIFICATION_TOP, JGRAPHICS_TEXT_JUSTIFICATION_VCENTERED,
                        JGRAPHICS_TEXT_JUSTIFICATION_BOTTOM};
    jgraphics_set_source_rgb(g, 0, 0, 0);
    jgraphics_set_line_width(g, 1);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            const double cx = column * w / 3, cy = row * h / 3;
            jgraphics_rectangle(g, cx, cy, w / 3, h / 3);
            jgraphics_stroke(g);
            // The two justifications are flags joined by an or, whose result is a plain int and
            // needs the cast back.
            jtextlayout_set(layout, tester_text(), font, cx, cy, w / 3, h / 3,
                            static_cast<t_jgraphics_text_justification>(across[column] | down[row]),
                            static_cast<t_jgraphics_textlayout_flags>(0));
            jtextlayout_draw(layout, g);
        }
    jtextlayout_destroy(layout);
    jfont_destroy(font);
}

// The scroll figure's surface, shared by every tester for the run.
struct ScrollState {
    t_jsurface* surface = nullptr;
    bool filled = false;
    // Grows by one with each drawing and is not reset, so once it passes the surface's height no
    // further dark pixel is set.
    int row = 0;
};
ScrollState s_scroll;

// The context is only borrowed for the fill; the surface remains the caller's.
void fill_surface(t_jsurface* s, double grey)
{
    t_jgraphics* g = jgraphics_create(s);
    jgraphics_set_source_rgb(g, grey, grey, grey);
    jgraphics_rectangle(g, 0, 0, jgraphics_image_surface_get_width(s), jgraphics_image_surface_get_height(s));
    jgraphics_fill(g);
    jgraphics_destroy(g);
}

// Each drawing moves the picture one pixel right and writes a new first column with one dark
// pixel, a row lower each time. After three drawings the dark pixels are at (2, 0), (1, 1) and (0,
// 2), a slanting line.
void scroll(t_jgraphics* g, double w, double h)
{
    // The surface takes the box size of the first drawing and keeps it; later boxes of other sizes
    // get it stretched.
    if (!s_scroll.surface)
        s_scroll.surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, std::max(1, static_cast<int>(w)),
                                                          std::max(1, static_cast<int>(h)));
    t_jsurface* s = s_scroll.surface;
    const int sw = jgraphics_image_surface_get_width(s), sh = jgraphics_image_surface_get_height(s);
    if (!s_scroll.filled) {
        fill_surface(s, 0.7);
        s_scroll.filled = true;
    }
    jgraphics_image_surface_scroll(s, 0, 0, sw, sh, 1, 0, nullptr);
    for (int y = 0; y < sh; ++y)
        jgraphics_image_surface_set_pixel(s, 0, y, t_jrgba{0.9, 0.9, 0.9, 1});
    if (s_scroll.row < sh)
        jgraphics_image_surface_set_pixel(s, 0, s_scroll.row, t_jrgba{0.3, 0.3, 0.3, 1});
    ++s_scroll.row;
    jgraphics_image_surface_draw(g, s, t_rect{0, 0, double(sw), double(sh)}, t_rect{0, 0, w, h});
}

void showtext(t_jgraphics* g, double, double)
{
    jgraphics_set_source_rgb(g, 0.7, 0.7, 0.7);
    jgraphics_select_font_face(g, "Arial", JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_BOLD);
    jgraphics_set_font_size(g, 8);
    jgraphics_move_to(g, 5, 13);
    jgraphics_show_text(g, "f");
}

void strokeroundedrect(t_jgraphics* g, double w, double h)
{
    // The stroke is 50 wide and so reaches 25 to each side of the path: the band runs from 25 to
    // 75 pixels inside the box's edge.
    jgraphics_rectangle_rounded(g, 50, 50, w - 100, h - 100, 10, 10);
    jgraphics_set_source_rgb(g, 0, 0, 0);
    jgraphics_set_line_width(g, 50);
    jgraphics_stroke(g);
}

void textlayouttransformed(t_jgraphics* g, double w, double h)
{
    t_jfont* font = jfont_create("Arial", JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_NORMAL, 16);
    t_jtextlayout* layout = jtextlayout_create();
    t_jrgba black{0, 0, 0, 1};
    jtextlayout_settextcolor(layout, &black);
    jtextlayout_set(layout, "herding cats", font, 0, 0, w, h / 2, JGRAPHICS_TEXT_JUSTIFICATION_CENTERED,
                    static_cast<t_jgraphics_textlayout_flags>(0));
    jtextlayout_draw(layout, g);
    // The layout is set once and drawn twice; only the context moves, so the second copy lands in
    // the lower half.
    jgraphics_translate(g, 0, h / 2);
    jtextlayout_draw(layout, g);
    jtextlayout_destroy(layout);
    jfont_destroy(font);
}

void ellipsevsoval(t_jgraphics* g, double w, double h)
{
    // Half scale keeps both shapes in the upper left quarter. The green ellipse is stroked over
    // the red oval, so red remains only where their outlines differ.
    jgraphics_scale(g, 0.5, 0.5);
    jgraphics_oval(g, 0, 0, w, h);
    jgraphics_set_source_rgb(g, 1, 0, 0);
    jgraphics_stroke(g);
    jgraphics_ellipse(g, 0, 0, w, h);
    jgraphics_set_source_rgb(g, 0, 1, 0);
    jgraphics_stroke(g);
}

// Works in pixels: the gradient's end is given as h itself, not as 1 on a scaled context.
void gradientmath(t_jgraphics* g, double w, double h)
{
    t_jpattern* p = jgraphics_pattern_create_linear(0, 0, 0, h);
    jgraphics_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 1);
    jgraphics_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 1);
    jgraphics_set_source(g, p);
    jgraphics_rectangle(g, 0, 0, w, h);
    jgraphics_fill(g);
    jgraphics_pattern_destroy(p);
}

// The painter of a read image: the image fills the box.
void image_painter(t_jgraphics* g, double w, double h)
{
    t_jgraphics_tester* x = current_tester();
    if (!x || !x->image)
        return;
    // Together the two scales take an image corner (iw, ih) to (1, 1) and then to (w, h), whatever
    // the image's proportions.
    unit(g, w, h);
    jgraphics_scale(g, 1.0 / jgraphics_image_surface_get_width(x->image),
                    1.0 / jgraphics_image_surface_get_height(x->image));
    jgraphics_set_source_surface(g, x->image, 0, 0);
    jgraphics_paint(g);
}

// The painter of a read SVG: copies side by side at the box's height.
void svg_painter(t_jgraphics* g, double w, double h)
{
    t_jgraphics_tester* x = current_tester();
    if (!x || !x->svg)
        return;
    double sw = 0, sh = 0;
    jsvg_get_size(x->svg, &sw, &sh);
    // The sizes are divisors below, so an empty drawing has to stop here.
    if (sw <= 0 || sh <= 0)
        return;
    jgraphics_scale(g, h, h);
    jgraphics_set_line_width(g, 0.04);
    jgraphics_scale(g, 1 / sw, 1 / sh);
    // One copy is h wide as well as h high. A box 250 by 95 gives 250 / 100 + 1 = 3.5, cut to 3
    // copies.
    const int copies = static_cast<int>(w / (h + 5) + 1);
    for (int i = 0; i < copies; ++i) {
        jsvg_render(x->svg, g);
        // Counted in the drawing's own units, as the scale by 1 / sw is in force.
        jgraphics_translate(g, sw + 5, 0);
    }
}

// The position here is the index snippet_at takes: rectangle is 0, gradient 7 and gradientmath 30.
// An entry put in the middle moves the numbers of those after it.
constexpr Snippet kSnippets[] = {
    rectangle,        arc,           arc_negative,  curve_rectangle,    curve_to,           fill_and_stroke2,
    fill_and_stroke,  gradient,      image,         imagepattern,       path,               set_line_cap,
    set_line_join,    dash,          long_lines,    multi_segment_caps, self_intersect,     clock,
    group,            offscreen,     doughnut,      fill_path_with_surface, antialiased_lines, image_surface_draw,
    textlayout,       scroll,        showtext,      strokeroundedrect,  textlayouttransformed, ellipsevsoval,
    gradientmath,
};
// snippet_at checks its index against kSnippetCount and not against the table, so a difference
// between them would let it read past the end or miss figures.
static_assert(std::size(kSnippets) == kSnippetCount);

// Only borrowed: nothing here frees the tester.
t_jgraphics_tester* s_current = nullptr;

}  // namespace

// Gives null for an index that names nothing, which the caller has to test. The two painters for
// read files are returned even if no file was read; they check that themselves.
Snippet snippet_at(long index)
{
    if (index >= 0 && index < kSnippetCount)
        return kSnippets[index];
    if (index == kImagePainter)
        return image_painter;
    if (index == kSvgPainter)
        return svg_painter;
    return nullptr;
}

t_jgraphics_tester* current_tester()
{
    return s_current;
}

// The tester must stay alive while it is set, since the painters follow this pointer; null is
// allowed and means none.
void set_current_tester(t_jgraphics_tester* x)
{
    s_current = x;
}

}  // namespace kiv::controls::devboxes
