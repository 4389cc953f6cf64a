// Building the current path; points go through the user transform as they are added.
#include <utility>

#include "context/context.h"

using namespace kiv::graphics;

namespace {

juce::Point<float> to_base(const t_jgraphics* g, double x, double y)
{
    g->state->user.transformPoint(x, y);
    return {static_cast<float>(x), static_cast<float>(y)};
}

// Appends a shape built in user coordinates.
void append_shape(t_jgraphics* g, const juce::Path& shape)
{
    g->path.addPath(shape, g->state->user);
}

}  // namespace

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

void jgraphics_rectangle(t_jgraphics* g, double x, double y, double width, double height)
{
    double x0 = x, x1 = x + width, y0 = y, y1 = y + height;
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
    append_shape(g, shape);
}
