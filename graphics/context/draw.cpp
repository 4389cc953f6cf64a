// Filling, stroking, painting and clipping with the current path and source.
#include <algorithm>
#include <cmath>

#include "common/juce_convert.h"
#include "context/context.h"
#include "context/fill_rows.h"
#include "context/stroke_near.h"

using namespace kiv::graphics;

namespace {

// How much the transform widens a stroke: the length of its image of (k, k), k = 1/√2.
float width_scale(const juce::AffineTransform& t)
{
    if (t.isIdentity())
        return 1.0f;
    const float k = 0.70710677f;
    const float x = t.mat00 * k + t.mat01 * k;
    const float y = t.mat10 * k + t.mat11 * k;
    return std::sqrt(x * x + y * y);
}

// Dash lengths that make progress along a path of this length: none negative or non-finite, and
// the longest at least a millionth of the path. The toolkit adds them up in single precision,
// where far shorter ones stop advancing, and draws every dash.
bool dashes_usable(const std::vector<float>& dashes, float path_length)
{
    float longest = 0;
    for (float d : dashes) {
        if (!std::isfinite(d) || d < 0)
            return false;
        longest = std::max(longest, d);
    }
    return longest > 0 && longest * 1e6f >= path_length;
}

// Whether the toolkit's rasteriser can take the path through the transform, its pixel bounds
// grown by margin: it measures them in int, which overflows for far larger (or NaN) bounds.
bool placeable(const juce::Path& path, const juce::AffineTransform& transform, float margin)
{
    constexpr float kFarthest = 1e9f;
    const juce::Rectangle<float> r = path.getBoundsTransformed(transform).expanded(margin);
    return r.getX() >= -kFarthest && r.getY() >= -kFarthest && r.getRight() <= kFarthest &&
           r.getBottom() <= kFarthest;
}

void fill(t_jgraphics* g, double alpha, bool preserve)
{
    State& s = *g->state;
    g->path.setUsingNonZeroWinding(s.fill_rule == JGRAPHICS_FILL_RULE_WINDING);
    if (juce::Graphics* gr = s.graphics(); gr != nullptr && placeable(g->path, s.base, 0)) {
        const bool byPlace = install_source(s, *gr, alpha);
        // Of an outline reaching far beyond the clip, what lies beyond its sides is cut short.
        const float accuracy = gr->getInternalContext().getPhysicalPixelScaleFactor();
        juce::Path near;
        if (polygon_near(g->path, s.base, gr->getClipBounds().toFloat().expanded(2 / std::max(accuracy, 0.01f) + 1),
                         near))
            fill_in_rows(*gr, near, s.base, byPlace);
        else
            fill_in_rows(*gr, g->path, s.base, byPlace);
    }
    if (!preserve)
        g->path.clear();
}

void paint(t_jgraphics* g, double alpha)
{
    State& s = *g->state;
    if (juce::Graphics* gr = s.graphics()) {
        install_source(s, *gr, alpha);
        gr->fillAll();
    }
}

}  // namespace

void jgraphics_fill(t_jgraphics* g)
{
    fill(g, 1.0, false);
}

void jgraphics_fill_preserve(t_jgraphics* g)
{
    fill(g, 1.0, true);
}

void jgraphics_fill_with_alpha(t_jgraphics* g, double alpha)
{
    fill(g, alpha, false);
}

void jgraphics_fill_preserve_with_alpha(t_jgraphics* g, double alpha)
{
    fill(g, alpha, true);
}

void jgraphics_stroke_preserve_with_alpha(t_jgraphics* g, double alpha)
{
    State& s = *g->state;
    juce::Graphics* gr = s.graphics();
    if (gr == nullptr)
        return;
    const double width = s.line_width;
    if (s.dashes.empty()) {
        const juce::PathStrokeType stroke =
            stroke_type(static_cast<float>(width * width_scale(to_pixels(s))), s.line_join, s.line_cap);
        g->path.setUsingNonZeroWinding(s.fill_rule == JGRAPHICS_FILL_RULE_WINDING);
        if (!placeable(g->path, s.base, 4 * stroke.getStrokeThickness()))  // mitres reach 3 widths out
            return;
        const bool byPlace = install_source(s, *gr, alpha);
        // A path reaching far beyond the clip is stroked by its segments near the clip: the
        // rasteriser's work grows with every segment crossing the clip's rows, even far aside.
        const float accuracy = gr->getInternalContext().getPhysicalPixelScaleFactor();
        const float reach = 4 * stroke.getStrokeThickness() + 2 / std::max(accuracy, 0.01f) + 1;
        // Stroked as the toolkit strokes: the outline made at the context's accuracy, then filled.
        juce::Path near, outline;
        if (segments_near(g->path, s.base, accuracy, reach, gr->getClipBounds().toFloat(), near))
            stroke.createStrokedPath(outline, near, {}, accuracy);
        else
            stroke.createStrokedPath(outline, g->path, s.base, accuracy);
        fill_in_rows(*gr, outline, {}, byPlace);
        return;
    }
    // Dashes are measured in base units: the user transform scales them, the base one does not.
    const float scale = width_scale(s.user);
    const juce::PathStrokeType stroke = stroke_type(static_cast<float>(width * scale), s.line_join, s.line_cap);
    std::vector<float> dashes = s.dashes;
    for (float& d : dashes)
        d *= scale;
    if (!dashes_usable(dashes, g->path.getLength()))
        return;  // a pattern that never advances would never end
    juce::Path outline;
    stroke.createDashedStroke(outline, g->path, dashes.data(), static_cast<int>(dashes.size()), {}, 1.0f);
    if (!placeable(outline, s.base, 0))
        return;
    fill_in_rows(*gr, outline, s.base, install_source(s, *gr, alpha));
}

void jgraphics_stroke_preserve(t_jgraphics* g)
{
    jgraphics_stroke_preserve_with_alpha(g, 1.0);
}

void jgraphics_stroke_with_alpha(t_jgraphics* g, double alpha)
{
    jgraphics_stroke_preserve_with_alpha(g, alpha);
    g->path.clear();
}

void jgraphics_stroke(t_jgraphics* g)
{
    jgraphics_stroke_with_alpha(g, 1.0);
}

void jgraphics_paint(t_jgraphics* g)
{
    paint(g, 1.0);
}

void jgraphics_paint_with_alpha(t_jgraphics* g, double alpha)
{
    paint(g, alpha);
}

void jgraphics_clip(t_jgraphics* g, double x, double y, double width, double height)
{
    const State& s = *g->state;
    juce::Graphics* gr = s.graphics();
    if (gr == nullptr)
        return;
    const juce::AffineTransform t = to_pixels(s);
    double x0 = x, y0 = y, x1 = x + width, y1 = y + height;
    t.transformPoint(x0, y0);
    t.transformPoint(x1, y1);
    x0 = within_reach(x0), y0 = within_reach(y0), x1 = within_reach(x1), y1 = within_reach(y1);
    gr->reduceClipRegion(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                         static_cast<int>(y1 - y0));
}
