// Offscreen groups: drawing goes into a transparent image until the group is popped.
#include <algorithm>
#include <cmath>

#include "context/context.h"
#include "pattern/pattern.h"
#include "surface/surface.h"

using namespace kiv::graphics;

namespace {

// The group's size in pixels: the drawing area recorded at creation through the base
// transform; without one, the size of the image drawn into, so that a context on an image
// surface groups at full size rather than into one pixel.
juce::Point<int> group_size(const t_jgraphics* g)
{
    const State& s = *g->state;
    if (g->surface->width <= 0 && g->surface->height <= 0 && s.target->image.isValid())
        return {s.target->image.getWidth(), s.target->image.getHeight()};
    double w = g->surface->width, h = g->surface->height;
    s.base.transformPoint(w, h);
    return {static_cast<int>(std::round(std::max(w, 1.0))), static_cast<int>(std::round(std::max(h, 1.0)))};
}

}  // namespace

void jgraphics_push_group(t_jgraphics* g)
{
    jgraphics_save(g);
    const juce::Point<int> size = group_size(g);
    t_jsurface* group = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, size.x, size.y);
    juce::Graphics* group_graphics = surface_graphics(group);
    if (juce::Graphics* gr = g->state->graphics())
        group_graphics->setFont(gr->getCurrentFont());
    g->state->set_target(group);
    jgraphics_surface_destroy(group);
}

t_jpattern* jgraphics_pop_group(t_jgraphics* g)
{
    t_jpattern* pattern = jgraphics_pattern_create_for_surface(g->state->target);
    jgraphics_restore(g);
    pattern->matrix = g->state->user;
    return pattern;
}

void jgraphics_pop_group_to_source(t_jgraphics* g)
{
    t_jpattern* pattern = jgraphics_pop_group(g);
    jgraphics_set_source(g, pattern);
    jgraphics_pattern_destroy(pattern);
}

t_jsurface* jgraphics_pop_group_surface(t_jgraphics* g)
{
    t_jsurface* group = jgraphics_surface_reference(g->state->target);
    jgraphics_restore(g);
    return group;
}

t_jsurface* jgraphics_get_group_target(t_jgraphics* g)
{
    return g->state->target;
}
