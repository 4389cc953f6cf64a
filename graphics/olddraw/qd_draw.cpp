// Pen-and-rectangle drawing on the context: lines, filled and framed shapes, polygons and
// regions.
#include <numbers>

#include "olddraw/qd_internal.h"

namespace {

// Builds paths on the qd's context from rectangles, angles and pen moves, and fills or strokes
// them with the pen width held in the t_qd. While a recording is open, the move and line calls add
// to the context's current path instead of drawing. Closing the recording copies that path into a
// path object, which the polygon and region calls later load back as the current path. Ovals, arcs
// and rounded rectangles are framed half a pen width inside their rectangle, because a stroke is
// centred on its path.
struct Box {
    double left, top, w, h;
};

Box box_of(const t_qd_rect* r)
{
    return {static_cast<double>(r->left), static_cast<double>(r->top), static_cast<double>(r->right - r->left),
            static_cast<double>(r->bottom - r->top)};
}

// The arc of the oval with both radii reduced by inset; degrees from 12 o'clock, clockwise.
void arc_path(t_jgraphics* g, const Box& b, double inset, short startangle, short arcangle)
{
    constexpr double pi = std::numbers::pi;
    // The context counts angles from the positive x axis, so 12 o'clock is 3 * pi / 2. A
    // startangle of 90 gives pi / 2 + 3 * pi / 2 = 2 * pi, which is 3 o'clock.
    const double a = startangle * pi / 180 + 3 * pi / 2;
    jgraphics_ovalarc(g, b.left + b.w / 2, b.top + b.h / 2, b.w / 2 - inset, b.h / 2 - inset, a,
                      a + arcangle * pi / 180);
}

void round_rect_path(t_qd* qd, const t_qd_rect* r, short ovalwidth, short ovalheight)
{
    const Box b = box_of(r);
    const double p = qd->pen_width;
    // With a rectangle from 0 to 10 and a pen of 2 the path runs from 1 to 9, and its stroke
    // covers 0 to 10.
    jgraphics_rectangle_rounded(qd->context, b.left + p / 2, b.top + p / 2, b.w - p, b.h - p, ovalwidth, ovalheight);
}

void stroke_width(t_qd* qd)
{
    jgraphics_set_line_width(qd->context, qd->pen_width);
    jgraphics_stroke(qd->context);
}

t_jpath* close_recording(t_qd* qd, short kind)
{
    // A close of the other kind returns null and leaves the recording running, so closing a region
    // cannot end a polygon.
    if (qd->recording != kind)
        return nullptr;
    jgraphics_close_path(qd->context);
    // The copy belongs to the caller, who releases it with qd_KillPoly or qd_DisposeRgn.
    t_jpath* path = jgraphics_copy_path(qd->context);
    qd->recording = qd_recording_none;
    return path;
}

void open_recording(t_qd* qd, short kind)
{
    // Recordings do not nest: a second open is ignored, and the first keeps its kind and points.
    if (qd->recording != qd_recording_none)
        return;
    qd->recording = kind;
    jgraphics_new_path(qd->context);
}

void replace_path(t_qd* qd, t_jpath* path)
{
    // Appending adds to whatever is there, so the old path has to go first.
    jgraphics_new_path(qd->context);
    jgraphics_append_path(qd->context, path);
}

}  // namespace

extern "C" {

void qd_MoveTo(t_qd* qd, double x, double y)
{
    // Outside a recording only the stored pen position changes; qd_LineTo starts from it.
    if (qd->recording)
        jgraphics_move_to(qd->context, x, y);
    qd->pen_x = x;
    qd->pen_y = y;
}

void qd_LineTo(t_qd* qd, double x, double y)
{
    if (qd->recording)
        jgraphics_line_to(qd->context, x, y);
    else
        qd_LineSegment(qd, qd->pen_x, qd->pen_y, x, y);
    qd->pen_x = x;
    qd->pen_y = y;
}

void qd_Move(t_qd* qd, double dx, double dy)
{
    qd_MoveTo(qd, qd->pen_x + dx, qd->pen_y + dy);
}

void qd_Line(t_qd* qd, double dx, double dy)
{
    qd_LineTo(qd, qd->pen_x + dx, qd->pen_y + dy);
}

void qd_LineSegment(t_qd* qd, double x1, double y1, double x2, double y2)
{
    t_jgraphics* g = qd->context;
    // Recorded segments each start a sub-path and get no half-pen shift. The pen position is not
    // moved in either branch; that is left to qd_LineTo.
    if (qd->recording) {
        jgraphics_move_to(g, x1, y1);
        jgraphics_line_to(g, x2, y2);
        return;
    }
    // The pen hangs below and to the right of its coordinates. With width 1, a line from 0,0 to
    // 10,0 runs along y = 0.5 and, with its square caps, covers x from 0 to 11 and y from 0 to 1.
    const double h = qd->pen_width / 2;
    jgraphics_new_path(g);
    jgraphics_move_to(g, x1 + h, y1 + h);
    jgraphics_line_to(g, x2 + h, y2 + h);
    jgraphics_set_line_width(g, qd->pen_width);
    jgraphics_set_line_cap(g, x1 == x2 || y1 == y2 ? JGRAPHICS_LINE_CAP_SQUARE : JGRAPHICS_LINE_CAP_ROUND);
    jgraphics_stroke(g);
}

void qd_PaintTRect(t_qd* qd, const t_rect* r)
{
    jgraphics_rectangle_fill_fast(qd->context, r->x, r->y, r->width, r->height);
}

void qd_PaintRect(t_qd* qd, const t_qd_rect* r)
{
    const Box b = box_of(r);
    jgraphics_rectangle_fill_fast(qd->context, b.left, b.top, b.w, b.h);
}

void qd_EraseRect(t_qd* qd, const t_qd_rect* r)
{
    // The back colour is the source for this one fill. The fore colour has to be put back
    // afterwards, since the other paint calls use whatever source the context holds.
    const t_jrgba& bg = qd->back;
    jgraphics_set_source_rgba(qd->context, bg.red, bg.green, bg.blue, bg.alpha);
    qd_PaintRect(qd, r);
    const t_jrgba& fg = qd->fore;
    jgraphics_set_source_rgba(qd->context, fg.red, fg.green, fg.blue, fg.alpha);
}

void qd_FrameRect(t_qd* qd, const t_qd_rect* r)
{
    const Box b = box_of(r);
    jgraphics_rectangle_draw_fast(qd->context, b.left, b.top, b.w, b.h, qd->pen_width);
}

void qd_PaintOval(t_qd* qd, const t_qd_rect* r)
{
    const Box b = box_of(r);
    jgraphics_ellipse(qd->context, b.left, b.top, b.w, b.h);
    jgraphics_fill(qd->context);
}

void qd_FrameOval(t_qd* qd, const t_qd_rect* r)
{
    const Box b = box_of(r);
    const double p = qd->pen_width;
    jgraphics_ellipse(qd->context, b.left + p / 2, b.top + p / 2, b.w - p, b.h - p);
    stroke_width(qd);
}

void qd_PaintArc(t_qd* qd, const t_qd_rect* r, short startangle, short arcangle)
{
    const Box b = box_of(r);
    arc_path(qd->context, b, 0, startangle, arcangle);
    // Going through the centre makes a wedge; closing the arc directly would fill only the part
    // cut off by its chord.
    jgraphics_line_to(qd->context, b.left + b.w / 2, b.top + b.h / 2);
    jgraphics_close_path(qd->context);
    jgraphics_fill(qd->context);
}

void qd_FrameArc(t_qd* qd, const t_qd_rect* r, short startangle, short arcangle)
{
    arc_path(qd->context, box_of(r), qd->pen_width / 2, startangle, arcangle);
    stroke_width(qd);
}

void qd_PaintRoundRect(t_qd* qd, const t_qd_rect* r, short ovalwidth, short ovalheight)
{
    round_rect_path(qd, r, ovalwidth, ovalheight);
    // The preserving fill keeps the path for the stroke that follows.
    jgraphics_fill_preserve(qd->context);
    jgraphics_stroke(qd->context);
}

void qd_FrameRoundRect(t_qd* qd, const t_qd_rect* r, short ovalwidth, short ovalheight)
{
    round_rect_path(qd, r, ovalwidth, ovalheight);
    stroke_width(qd);
}

void qd_OpenPoly(t_qd* qd)
{
    open_recording(qd, qd_recording_poly);
}

t_jpath* qd_ClosePoly(t_qd* qd)
{
    return close_recording(qd, qd_recording_poly);
}

void qd_PaintPoly(t_qd* qd, t_jpath* path)
{
    // The elements are copied into the context, so the caller still owns the path and can draw it
    // again.
    replace_path(qd, path);
    jgraphics_fill(qd->context);
}

void qd_FramePoly(t_qd* qd, t_jpath* path)
{
    replace_path(qd, path);
    stroke_width(qd);
}

void qd_KillPoly(t_jpath* path)
{
    jgraphics_path_destroy(path);
}

void qd_OpenRgn(t_qd* qd)
{
    open_recording(qd, qd_recording_region);
}

t_jpath* qd_CloseRgn(t_qd* qd)
{
    return close_recording(qd, qd_recording_region);
}

void qd_PaintRgn(t_qd* qd, t_jpath* path)
{
    // Regions are recorded as the same path objects as polygons, so the polygon fill serves both.
    qd_PaintPoly(qd, path);
}

void qd_FrameRgn(t_qd* qd, t_jpath* path)
{
    replace_path(qd, path);
    jgraphics_stroke(qd->context);
}

void qd_DisposeRgn(t_jpath* path)
{
    jgraphics_path_destroy(path);
}

}  // extern "C"
