// Text broken into lines that fit a width, glyph by glyph in the fonts that render them.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kiv::graphics {

// Appends the text's glyphs in lines of at most width from x, the first baseline at y and each
// next one the font's height below. A line ends at a newline ("\r", "\n" or "\r\n", kept with
// the line) or before the glyph that would pass the width, after the line's last whitespace
// when it has one. Each line is placed left, right, centred or, when horizontally justified and
// not the text's last line nor one ended by a newline, spread to the width at its gaps.
void add_wrapped_text(juce::GlyphArrangement& glyphs, const juce::Font& font, const juce::String& text, float x,
                      float y, float width, juce::Justification justification);

}  // namespace kiv::graphics
