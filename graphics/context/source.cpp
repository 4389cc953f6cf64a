// The source of a context: a colour through the colour transform, or a pattern.
#include "common/juce_convert.h"
#include "context/context.h"
#include "context/shared_pattern.h"
#include "pattern/pattern.h"

using namespace kiv::graphics;

namespace {

// Lets go of the source, handing the Graphics a plain fill in its place.
void release_source(State& s)
{
    if (s.source == nullptr)
        return;
    // The Graphics may still hold a fill made from this pattern by install_source, so it gets a
    // plain one before the reference goes.
    if (juce::Graphics* gr = s.graphics())
        gr->setFillType(juce::FillType());
    jgraphics_pattern_destroy(s.source);
    s.source = nullptr;
}

}  // namespace

// The colour transform is applied once, here: red 0.5 with scale 0.5 and offset 0.25 is stored as
// 0.5. Later calls that scale or translate the colour affect the next colour set, not this one.
void jgraphics_set_source_rgba(t_jgraphics* g, double red, double green, double blue, double alpha)
{
    State& s = *g->state;
    release_source(s);
    double c[4] = {red, green, blue, alpha};
    for (int i = 0; i < 4; ++i)
        c[i] = c[i] * s.colour_scale[i] + s.colour_offset[i];
    s.source = jgraphics_pattern_create_rgba(c[0], c[1], c[2], c[3]);
    s.source_colour = colour_from_rgba(c[0], c[1], c[2], c[3]);
}

void jgraphics_set_source_rgb(t_jgraphics* g, double red, double green, double blue)
{
    jgraphics_set_source_rgba(g, red, green, blue, 1.0);
}

void jgraphics_set_source_jrgba(t_jgraphics* g, const t_jrgba* rgba)
{
    if (g != nullptr && rgba != nullptr)
        jgraphics_set_source_rgba(g, rgba->red, rgba->green, rgba->blue, rgba->alpha);
}

void jgraphics_set_source(t_jgraphics* g, t_jpattern* source)
{
    State& s = *g->state;
    // Setting the pattern already in place changes nothing, so source_transform keeps the user
    // transform of the first setting. The test also keeps release_source from dropping what may be
    // the last reference to the pattern about to be taken.
    if (source == s.source)
        return;
    release_source(s);
    if (source != nullptr) {
        s.source = jgraphics_pattern_reference(source);
        // Fixes the pattern to the user transform of this moment; changing that transform
        // afterwards does not move the source.
        s.source_transform = s.user;
    }
}

void jgraphics_set_source_surface(t_jgraphics* g, t_jsurface* surface, double x, double y)
{
    t_jpattern* pattern = jgraphics_pattern_create_for_surface(surface);
    // The offset is negated because the matrix leads from the drawing to the surface: with x 10
    // and y 5, the point (10,5) maps to the surface's (0,0).
    if (x != 0 || y != 0)
        pattern->matrix = juce::AffineTransform::translation(static_cast<float>(-x), static_cast<float>(-y));
    jgraphics_set_source(g, pattern);
    // The state took its own reference, so the local one goes.
    jgraphics_pattern_destroy(pattern);
}

void jgraphics_set_source_shared(t_jgraphics* g)
{
    jgraphics_set_source(g, shared_pattern());
}

// Scales multiply up: 0.5 twice gives 0.25. The offsets are left alone, so scaling and translating
// give the same result in either order.
void jgraphics_scale_source_rgba(t_jgraphics* g, double redscale, double greenscale, double bluescale,
                                 double alphascale)
{
    const double by[4] = {redscale, greenscale, bluescale, alphascale};
    for (int i = 0; i < 4; ++i)
        g->state->colour_scale[i] *= by[i];
}

void jgraphics_translate_source_rgba(t_jgraphics* g, double redoffset, double greenoffset, double blueoffset,
                                     double alphaoffset)
{
    const double by[4] = {redoffset, greenoffset, blueoffset, alphaoffset};
    for (int i = 0; i < 4; ++i)
        g->state->colour_offset[i] += by[i];
}
