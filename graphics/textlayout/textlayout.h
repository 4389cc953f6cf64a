// The text layout: positioned glyphs and a text colour.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include "kiv/jfont.h"

struct _jtextlayout {
    juce::GlyphArrangement glyphs;
    t_jrgba colour = {0, 0, 0, 1};
};

namespace kiv::graphics {

// Lays the text out in the rectangle with the justification and layout flags.
void layout_text(juce::GlyphArrangement& glyphs, const juce::Font& font, const juce::String& text, double x, double y,
                 double width, double height, int justification, int flags);

// Bounds of count glyphs from start (negative count: to the end) and, over all glyphs, the
// number of baseline changes; each output may be null.
void measure_glyphs(const juce::GlyphArrangement& glyphs, int start, int count, bool include_whitespace,
                    double* width, double* height, long* numlines);

}  // namespace kiv::graphics
