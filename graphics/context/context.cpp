/*
 * Creates, shares and destroys drawing contexts by reference count. Creation ends in context_new,
 * where the context and its State each take a reference on the surface; a creator that made the
 * surface itself then gives up its own, leaving the context to keep it alive. The last
 * jgraphics_destroy undoes open saves while the state still exists, then frees the state, the
 * surface reference and the context.
 */
#include "context/context.h"

#include "kiv/jgraphics_juce.h"
#include "surface/surface.h"

namespace kiv::graphics {

t_jgraphics* context_new(t_jsurface* surface, const juce::AffineTransform& base)
{
    auto* g = new _jgraphics;
    g->surface = jgraphics_surface_reference(surface);
    g->state = new State(surface, base);
    return g;
}

}  // namespace kiv::graphics

using namespace kiv::graphics;

t_jgraphics* jgraphics_create(t_jsurface* target)
{
    if (target != nullptr)
        return context_new(target, {});
    t_jsurface* own = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 1, 1);
    t_jgraphics* g = context_new(own, {});
    jgraphics_surface_destroy(own);
    return g;
}

t_jgraphics* jgraphics_create_zoomed(t_jsurface* target, double zoom)
{
    t_jgraphics* g = jgraphics_create(target);
    g->state->base = juce::AffineTransform::scale(static_cast<float>(zoom));
    return g;
}

t_jgraphics* jgraphics_create_internal(juce::Graphics& graphics, const juce::AffineTransform& transform, double width,
                                       double height)
{
    auto* surface = new _jsurface;
    // Only the address is kept, so the Graphics must outlive the context.
    surface->graphics = &graphics;
    surface->width = width;
    surface->height = height;
    t_jgraphics* g = context_new(surface, transform);
    jgraphics_surface_destroy(surface);
    return g;
}

t_jgraphics* jgraphics_reference(t_jgraphics* g)
{
    ++g->refcount;
    return g;
}

void jgraphics_destroy(t_jgraphics* g)
{
    if (g == nullptr || --g->refcount > 0)
        return;
    // Saves left open are undone, so a Graphics shared with other contexts or owned by the
    // caller gets back the state it had.
    while (!g->saved.empty())
        jgraphics_restore(g);
    delete g->state;
    jgraphics_surface_destroy(g->surface);
    delete g;
}

t_jsurface* jgraphics_get_target(t_jgraphics* g)
{
    // No reference is added for the caller.
    return g->surface;
}
