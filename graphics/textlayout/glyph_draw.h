// Drawing positioned glyphs on a toolkit context.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kiv::graphics {

// Draws the glyphs through the transform (as they are for the identity), leaving out those that
// land beyond ±5e5 pixels or at NaN: no surface reaches there, and the toolkit's glyph drawing
// overflows its int arithmetic.
void draw_glyphs(juce::Graphics& g, const juce::GlyphArrangement& glyphs, const juce::AffineTransform& t);

}  // namespace kiv::graphics
