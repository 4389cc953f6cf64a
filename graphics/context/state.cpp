/*
 * Keeps a context's drawing state and turns its source into a fill. Each State owns a reference to
 * its target and one to its source, taken on construction or copy and dropped on destruction.
 * Saving pushes a copy and saves the target's Graphics; restoring puts the copy back and restores
 * the Graphics of the target it names, so the two stay paired even if the target was changed in
 * between.
 */
#include "context/context.h"

#include <cmath>

#include "pattern/pattern.h"
#include "surface/surface.h"

namespace kiv::graphics {

State::State(t_jsurface* t, const juce::AffineTransform& b)
    : target(jgraphics_surface_reference(t)), base(b), source(jgraphics_pattern_create_rgba(0, 0, 0, 1))
{
    if (target != nullptr)
        surface_graphics(target);
}

// Written out so that target and source gain references of their own to match the destructor. A
// field added to State has to be copied here too, or jgraphics_save loses it.
State::State(const State& o)
    : target(jgraphics_surface_reference(o.target)),
      base(o.base),
      user(o.user),
      inverse(o.inverse),
      source_transform(o.source_transform),
      fill_rule(o.fill_rule),
      line_cap(o.line_cap),
      line_join(o.line_join),
      line_width(o.line_width),
      dashes(o.dashes),
      dash_offset(o.dash_offset),
      font(o.font),
      source(jgraphics_pattern_reference(o.source)),
      source_colour(o.source_colour)
{
    std::copy(std::begin(o.colour_scale), std::end(o.colour_scale), colour_scale);
    std::copy(std::begin(o.colour_offset), std::end(o.colour_offset), colour_offset);
}

State::~State()
{
    jgraphics_pattern_destroy(source);
    jgraphics_surface_destroy(target);
}

juce::Graphics* State::graphics() const
{
    return target != nullptr ? surface_graphics(target) : nullptr;
}

void State::set_target(t_jsurface* surface)
{
    // Referenced before the old target is let go, so setting the same surface again cannot free
    // it.
    jgraphics_surface_reference(surface);
    jgraphics_surface_destroy(target);
    target = surface;
}

bool install_source(State& s, juce::Graphics& gr, double alpha)
{
    if (s.source == nullptr)
        return false;
    const juce::FillType fill = s.source->fill_for(s.source_transform.followedBy(s.base), alpha);
    gr.setFillType(fill);
    const juce::AffineTransform& t = fill.transform;
    // False for a tiled image not placed by a whole-pixel shift: (3,2) passes, (3.5,2) does not.
    // The fill has been set either way.
    return !fill.isTiledImage() || (t.isOnlyTranslation() && t.getTranslationX() == std::floor(t.getTranslationX()) &&
                                    t.getTranslationY() == std::floor(t.getTranslationY()));
}

}  // namespace kiv::graphics

using namespace kiv::graphics;

void jgraphics_save(t_jgraphics* g)
{
    g->saved.push_back(new State(*g->state));
    if (juce::Graphics* gr = g->state->graphics())
        gr->saveState();
}

void jgraphics_restore(t_jgraphics* g)
{
    // A restore without a matching save does nothing.
    if (g->saved.empty())
        return;
    State* restored = g->saved.back();
    g->saved.pop_back();
    delete g->state;
    g->state = restored;
    if (juce::Graphics* gr = restored->graphics())
        gr->restoreState();
}
