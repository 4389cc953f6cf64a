// Ready-made shapes, built in user coordinates and appended through the user transform.
#include <utility>

#include "context/context.h"
#include "path/path.h"

using namespace kiv::graphics;

namespace {

// Adds closed outlines to the context's current path and leaves filling and stroking to other
// calls. Rectangles, ellipses and triangles are first built in a local path in user coordinates,
// then handed to append_user_shape, which maps them and adds them as sub-paths of their own. JUCE
// measures arc angles clockwise from the top, so each rounded corner is a quarter turn that begins
// where the previous edge ends.
constexpr float kPi = 3.14159265f;

// v limited to [0, limit].
double limited(double v, double limit)
{
    return v < 0 ? 0 : (v > limit ? limit : v);
}

}  // namespace

void jgraphics_rectangle(t_jgraphics* g, double x, double y, double width, double height)
{
    double x0 = x, x1 = x + width, y0 = y, y1 = y + height;
    // Swapping makes the outline run in the same direction whatever the signs, which matters when
    // sub-paths overlap under a winding fill.
    if (width < 0)
        std::swap(x0, x1);
    if (height < 0)
        std::swap(y0, y1);
    juce::Path shape;
    shape.startNewSubPath(static_cast<float>(x0), static_cast<float>(y0));
    shape.lineTo(static_cast<float>(x1), static_cast<float>(y0));
    shape.lineTo(static_cast<float>(x1), static_cast<float>(y1));
    shape.lineTo(static_cast<float>(x0), static_cast<float>(y1));
    shape.closeSubPath();
    append_user_shape(g, shape);
}

void jgraphics_rectangle_rounded(t_jgraphics* g, double x, double y, double width, double height, double ovalwidth,
                                 double ovalheight)
{
    // The oval size is the full diameter of a corner, so it may take up a whole side: width 10 and
    // ovalwidth 30 give 10.
    auto ow = static_cast<float>(limited(ovalwidth, width));
    auto oh = static_cast<float>(limited(ovalheight, height));
    const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    const auto w = static_cast<float>(width), h = static_cast<float>(height);
    // A negative width or height makes its limit negative as well, which ends up here as no
    // corners.
    const bool corners = ow > 0 && oh > 0;
    // Without corners the edges meet at the corners: a zero oval size in one direction only
    // would otherwise cut them off.
    if (!corners)
        ow = oh = 0;
    juce::Path shape;
    // Starts where the top left arc begins, so that the arc continues from this point.
    shape.startNewSubPath(fx, fy + oh / 2);
    if (corners)
        shape.addArc(fx, fy, ow, oh, 1.5f * kPi, 2 * kPi);
    // When the ovals use up the whole side the two arcs meet, and no edge is needed between them.
    if (w - ow > 0)
        shape.lineTo(fx + w - ow / 2, fy);
    if (corners)
        shape.addArc(fx + w - ow, fy, ow, oh, 0, kPi / 2);
    if (h - oh > 0)
        shape.lineTo(fx + w, fy + h - oh / 2);
    if (corners)
        shape.addArc(fx + w - ow, fy + h - oh, ow, oh, kPi / 2, kPi);
    if (w - ow > 0)
        shape.lineTo(fx + ow / 2, fy + h);
    if (corners)
        shape.addArc(fx, fy + h - oh, ow, oh, kPi, 1.5f * kPi);
    shape.closeSubPath();
    append_user_shape(g, shape);
}

void jgraphics_oval(t_jgraphics* g, double x, double y, double width, double height)
{
    const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    const auto w = static_cast<float>(width), h = static_cast<float>(height);
    g->path.startNewSubPath(fx + w / 2, fy);
    // Angle 0 is the top centre, the point the sub-path was started from, and 2 * kPi makes the
    // full turn.
    g->path.addArc(fx, fy, w, h, 0, 2 * kPi, true);
    g->path.closeSubPath();
}

void jgraphics_ellipse(t_jgraphics* g, double x, double y, double width, double height)
{
    juce::Path shape;
    // JUCE lays the ellipse down as cubic curves, so mapping their control points also gives the
    // right shape under rotation or shear.
    shape.addEllipse(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width), static_cast<float>(height));
    append_user_shape(g, shape);
}

void jgraphics_triangle(t_jgraphics* g, double x1, double y1, double x2, double y2, double x3, double y3)
{
    juce::Path shape;
    // The corners keep the order given, which sets the winding direction, and addTriangle closes
    // the outline itself.
    shape.addTriangle(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2),
                      static_cast<float>(x3), static_cast<float>(y3));
    append_user_shape(g, shape);
}
