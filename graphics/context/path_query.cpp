// Questions about the current path, asked in user coordinates.
#include <algorithm>

#include "context/context.h"

using namespace kiv::graphics;

int jgraphics_in_fill(t_jgraphics* g, double x, double y)
{
    // The path holds points already taken through the user transform, so the query point has to
    // follow them: with a user scale of 2, (3,4) is tested as (6,8).
    g->state->user.transformPoint(x, y);
    return g->path.contains(static_cast<float>(x), static_cast<float>(y)) ? 1 : 0;
}

int jgraphics_path_intersects_line(t_jgraphics* g, double x1, double y1, double x2, double y2)
{
    const juce::AffineTransform& t = g->state->user;
    t.transformPoint(x1, y1);
    t.transformPoint(x2, y2);
    const juce::Line<float> line(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                                 static_cast<float>(y2));
    // This looks for a crossing of the path's edges, so a line lying wholly inside a closed shape
    // counts as no intersection.
    return g->path.intersectsLine(line) ? 1 : 0;
}

void jgraphics_fill_extents(t_jgraphics* g, double* x1, double* y1, double* x2, double* y2)
{
    // Inverted bounds, so that the first point replaces all four. An empty path leaves them as
    // they are, and they still go through the inverse below.
    double min_x = 1e9, min_y = 1e9, max_x = -1e9, max_y = -1e9;
    // Flattening measures the curve itself; control points that lie off it do not widen the
    // extents.
    juce::PathFlatteningIterator it(g->path, {}, 0.6f);
    while (it.next())
        for (auto [x, y] : {std::pair{it.x1, it.y1}, std::pair{it.x2, it.y2}}) {
            min_x = std::min(min_x, static_cast<double>(x));
            min_y = std::min(min_y, static_cast<double>(y));
            max_x = std::max(max_x, static_cast<double>(x));
            max_y = std::max(max_y, static_cast<double>(y));
        }
    const juce::AffineTransform& inverse = g->state->inverse;
    // Back to user coordinates: under a user scale of 2, a path spanning 10 to 30 reports 5 to 15.
    inverse.transformPoint(min_x, min_y);
    inverse.transformPoint(max_x, max_y);
    for (auto [out, v] : {std::pair{x1, min_x}, std::pair{y1, min_y}, std::pair{x2, max_x}, std::pair{y2, max_y}})
        if (out != nullptr)
            *out = v;
}
