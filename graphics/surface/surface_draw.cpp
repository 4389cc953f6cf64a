// Drawing a surface's image into a context, with the last colour source's alpha as opacity.
#include "common/juce_convert.h"
#include "context/context.h"
#include "surface/surface.h"

using namespace kiv::graphics;

void jgraphics_image_surface_draw(t_jgraphics* g, t_jsurface* surface, t_rect srcRect, t_rect destRect)
{
    const State& s = *g->state;
    juce::Graphics* gr = s.graphics();
    if (gr == nullptr || surface == nullptr || !surface->image.isValid())
        return;
    // Only the corners are mapped: rotations and shears are not honoured.
    double x0 = destRect.x, y0 = destRect.y, x1 = destRect.x + destRect.width, y1 = destRect.y + destRect.height;
    const juce::AffineTransform t = to_pixels(s);
    t.transformPoint(x0, y0);
    t.transformPoint(x1, y1);
    gr->setColour(s.source_colour);
    // The size comes from the mapped corners: under a scale of 2, a target 50 wide at x = 10 is
    // drawn 100 wide at 20. The source rectangle is in image pixels and is only rounded.
    gr->drawImage(surface->image, round_nudged(x0), round_nudged(y0), round_nudged(x1 - x0), round_nudged(y1 - y0),
                  round_nudged(srcRect.x), round_nudged(srcRect.y), round_nudged(srcRect.width),
                  round_nudged(srcRect.height));
}

// Only the user origin is mapped, and the image is drawn there at its own pixel size. A scale in
// the context can move the image but does not resize it.
void jgraphics_image_surface_draw_fast(t_jgraphics* g, t_jsurface* surface)
{
    const State& s = *g->state;
    juce::Graphics* gr = s.graphics();
    if (gr == nullptr || surface == nullptr || !surface->image.isValid())
        return;
    double x = 0, y = 0;
    to_pixels(s).transformPoint(x, y);
    // drawImageAt takes just the alpha from this colour, so the image is faded but not tinted.
    gr->setColour(s.source_colour);
    gr->drawImageAt(surface->image, round_nudged(x), round_nudged(y));
}
