// The drawing context and its state.
#pragma once

#include <vector>

#include <juce_graphics/juce_graphics.h>

#include "kiv/jgraphics.h"

namespace kiv::graphics {

// The drawing state. A state holds one reference on its target and one on its source.
struct State {
    t_jsurface* target = nullptr;
    juce::AffineTransform base;     // base coordinates to target pixels
    juce::AffineTransform user;     // user coordinates to base coordinates
    juce::AffineTransform inverse;  // always the inverse of user
    juce::AffineTransform source_transform;  // user transform taken when a pattern was set
    double colour_scale[4] = {1, 1, 1, 1};   // red, green, blue, alpha
    double colour_offset[4] = {0, 0, 0, 0};
    int fill_rule = JGRAPHICS_FILL_RULE_WINDING;
    int line_cap = JGRAPHICS_LINE_CAP_BUTT;
    int line_join = JGRAPHICS_LINE_JOIN_MITER;
    double line_width = 1.0;
    std::vector<float> dashes;  // on and off lengths in user units
    double dash_offset = 0;
    juce::Font font;
    t_jpattern* source = nullptr;
    juce::Colour source_colour = juce::Colours::black;  // 8-bit form of the last colour source

    // A state on the target (a reference taken) with an opaque black source.
    State(t_jsurface* target, const juce::AffineTransform& base);
    // A copy holding its own references.
    State(const State& other);
    State& operator=(const State&) = delete;
    ~State();

    // The target's Graphics; null when the target has neither image nor Graphics.
    juce::Graphics* graphics() const;
    void set_target(t_jsurface* surface);
};

}  // namespace kiv::graphics

struct _jgraphics {
    kiv::graphics::State* state = nullptr;
    juce::Path path;  // in base coordinates
    std::vector<kiv::graphics::State*> saved;
    t_jsurface* surface = nullptr;  // one reference held
    int64_t refcount = 1;
};

namespace kiv::graphics {

// A context on the surface (a reference taken) with the base transform.
t_jgraphics* context_new(t_jsurface* surface, const juce::AffineTransform& base);

// User transform followed by base transform: user coordinates to pixels.
inline juce::AffineTransform to_pixels(const State& s)
{
    return s.user.followedBy(s.base);
}

// Installs the source pattern's fill in the Graphics for one operation (no source: the
// Graphics keeps its fill). True when that fill colours each pixel by its place alone: a
// colour, a gradient, or an image moved by whole pixels (one turned or scaled is sampled along
// each run of a row).
bool install_source(State& s, juce::Graphics& gr, double alpha);

}  // namespace kiv::graphics
