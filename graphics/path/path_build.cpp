// Building the current path; points go through the user transform as they are added.
#include "context/context.h"
#include "path/path.h"

using namespace kiv::graphics;

namespace {

// Grows the context's current path, which holds points already mapped by the user transform, so a
// later change of transform does not move them. The absolute calls do the mapping. The relative
// calls bring the current point back through the inverse, add their offsets in user coordinates
// and hand over to the absolute ones. Whole shapes are mapped in append_user_shape, which can also
// join them to the open sub-path.
juce::Point<float> to_base(const t_jgraphics* g, double x, double y)
{
    g->state->user.transformPoint(x, y);
    return {static_cast<float>(x), static_cast<float>(y)};
}

// The current point in user coordinates.
juce::Point<double> current_user_point(const t_jgraphics* g)
{
    // JUCE gives 0,0 for an empty path, so the relative calls then start from the base origin as
    // seen in user coordinates.
    const juce::Point<float> p = g->path.getCurrentPosition();
    double x = p.x, y = p.y;
    g->state->inverse.transformPoint(x, y);
    return {x, y};
}

}  // namespace

namespace kiv::graphics {

void append_user_shape(t_jgraphics* g, const juce::Path& shape, bool join)
{
    juce::Path mapped(shape);
    mapped.applyTransform(g->state->user);
    // A path holding only a start point still has a current point to join.
    if (!join || juce::Path::Iterator(g->path).next() == false) {
        g->path.addPath(mapped);
        return;
    }
    // addPath would keep the shape's own start and leave a gap, so the elements are replayed one
    // by one. The first start becomes a line from the current point; later ones still begin
    // separate sub-paths.
    juce::Path::Iterator it(mapped);
    for (bool first = true; it.next(); first = false) {
        switch (it.elementType) {
        case juce::Path::Iterator::startNewSubPath:
            if (first)
                g->path.lineTo(it.x1, it.y1);
            else
                g->path.startNewSubPath(it.x1, it.y1);
            break;
        case juce::Path::Iterator::lineTo:
            g->path.lineTo(it.x1, it.y1);
            break;
        case juce::Path::Iterator::quadraticTo:
            g->path.quadraticTo(it.x1, it.y1, it.x2, it.y2);
            break;
        case juce::Path::Iterator::cubicTo:
            g->path.cubicTo(it.x1, it.y1, it.x2, it.y2, it.x3, it.y3);
            break;
        case juce::Path::Iterator::closePath:
            g->path.closeSubPath();
            break;
        }
    }
}

}  // namespace kiv::graphics

void jgraphics_new_path(t_jgraphics* g)
{
    g->path.clear();
}

void jgraphics_close_path(t_jgraphics* g)
{
    g->path.closeSubPath();
}

void jgraphics_move_to(t_jgraphics* g, double x, double y)
{
    g->path.startNewSubPath(to_base(g, x, y));
}

void jgraphics_line_to(t_jgraphics* g, double x, double y)
{
    g->path.lineTo(to_base(g, x, y));
}

void jgraphics_curve_to(t_jgraphics* g, double x1, double y1, double x2, double y2, double x3, double y3)
{
    g->path.cubicTo(to_base(g, x1, y1), to_base(g, x2, y2), to_base(g, x3, y3));
}

void jgraphics_rel_move_to(t_jgraphics* g, double x, double y)
{
    // With a scale of 2 and the current point at base x 20, an offset of 5 gives 10 + 5 = 15 in
    // user coordinates, which is mapped to 30.
    const juce::Point<double> c = current_user_point(g);
    jgraphics_move_to(g, c.x + x, c.y + y);
}

void jgraphics_rel_line_to(t_jgraphics* g, double x, double y)
{
    const juce::Point<double> c = current_user_point(g);
    jgraphics_line_to(g, c.x + x, c.y + y);
}

void jgraphics_rel_curve_to(t_jgraphics* g, double x1, double y1, double x2, double y2, double x3, double y3)
{
    // All three points are relative to the same current point, not each to the one before.
    const juce::Point<double> c = current_user_point(g);
    jgraphics_curve_to(g, c.x + x1, c.y + y1, c.x + x2, c.y + y2, c.x + x3, c.y + y3);
}

void jgraphics_get_current_point(t_jgraphics* g, double* x, double* y)
{
    const juce::Point<double> c = current_user_point(g);
    if (x != nullptr)
        *x = c.x;
    if (y != nullptr)
        *y = c.y;
}
