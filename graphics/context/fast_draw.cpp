// Whole-pixel draws in the last colour source, bypassing path and pattern.
#include "common/juce_convert.h"
#include "context/context.h"

using namespace kiv::graphics;

namespace {

struct Mapped {
    double x0, y0, x1, y1;
};

// The two corners through user and base transform.
Mapped map_corners(const State& s, double x0, double y0, double x1, double y1)
{
    // Only two opposite corners are mapped, so callers get an upright rectangle whatever the
    // transform.
    const juce::AffineTransform t = to_pixels(s);
    t.transformPoint(x0, y0);
    t.transformPoint(x1, y1);
    return {x0, y0, x1, y1};
}

juce::Rectangle<int> whole_pixels(const Mapped& m)
{
    // The size is rounded from the mapped difference, not from the rounded edges, so it doesn't
    // hang on position: 0.5 to 2.0 starts at pixel 1 and is 2 wide, as 1.5 rounds up.
    return {round_nudged(m.x0), round_nudged(m.y0), round_nudged(m.x1 - m.x0), round_nudged(m.y1 - m.y0)};
}

// The mapped x distance that a line width covers from (x, y).
double mapped_width(const State& s, double x, double y, double linewidth)
{
    // Taking the difference cancels any translation: a width of 1.5 at scale 2 gives 3 wherever
    // the point lies.
    const Mapped m = map_corners(s, x, y, x + linewidth, y + linewidth);
    return m.x1 - m.x0;
}

}  // namespace

void jgraphics_rectangle_fill_fast(t_jgraphics* g, double x, double y, double width, double height)
{
    // Written as a negated test so that NaN sizes are turned away along with zero and negative
    // ones.
    if (!(width > 0 && height > 0))
        return;
    const State& s = *g->state;
    juce::Graphics* gr = s.graphics();
    if (gr == nullptr)
        return;
    gr->setColour(s.source_colour);
    gr->fillRect(whole_pixels(map_corners(s, x, y, x + width, y + height)));
}

void jgraphics_rectangle_draw_fast(t_jgraphics* g, double x, double y, double width, double height, double linewidth)
{
    const State& s = *g->state;
    juce::Graphics* gr = s.graphics();
    if (gr == nullptr)
        return;
    gr->setColour(s.source_colour);
    // The thickness is a whole number of pixels too: a line width of 1 at scale 1.5 is drawn 2
    // thick.
    gr->drawRect(whole_pixels(map_corners(s, x, y, x + width, y + height)),
                 round_nudged(mapped_width(s, x, y, linewidth)));
}

void jgraphics_line_draw_fast(t_jgraphics* g, double x1, double y1, double x2, double y2, double linewidth)
{
    const State& s = *g->state;
    juce::Graphics* gr = s.graphics();
    if (gr == nullptr)
        return;
    const Mapped m = map_corners(s, x1, y1, x2, y2);
    gr->setColour(s.source_colour);
    // Unlike the rectangles, the line's ends and thickness stay unrounded, so it can fall between
    // pixels.
    gr->drawLine(static_cast<float>(m.x0), static_cast<float>(m.y0), static_cast<float>(m.x1), static_cast<float>(m.y1),
                 static_cast<float>(mapped_width(s, x1, y1, linewidth)));
}
