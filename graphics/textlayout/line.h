// One line of text placed glyph by glyph, each glyph carrying the font that renders it.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kiv::graphics {

// Appends the text's glyphs on one line with the first baseline origin at (x, y). A glyph
// ending more than width_limit + 1 past x ends the line; with ellipsis (and more than 3 glyphs
// in the text, at least 3 placed) the line's end becomes three dots ending within
// x + width_limit.
void add_line(juce::GlyphArrangement& glyphs, const juce::Font& font, const juce::String& text, float x, float y,
              float width_limit = 1.0e10f, bool ellipsis = false);

}  // namespace kiv::graphics
