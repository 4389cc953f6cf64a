// What the toolkit's font layer is extended with: glyph positions with per-glyph substitute
// fonts, name normalisation, concrete names and the fixed-width trait. The forms here are the
// plain toolkit behaviour (no substitutes, names kept as they are).
#pragma once

#include <vector>

#include <juce_graphics/juce_graphics.h>

namespace kiv::graphics {

// Glyph numbers and x offsets (one more than the glyphs: the last is the end of the text) of
// the text in the font, scaled as the toolkit scales plain positions. When used_fallback is
// set, fallback_fonts holds the font of each glyph.
void glyph_positions_with_fallback(const juce::Font& font, const juce::String& text, juce::Array<int>& glyphs,
                                   juce::Array<float>& offsets, bool& used_fallback,
                                   std::vector<juce::Font>& fallback_fonts);

// The installed family and style the font's name stands for.
juce::Font normalized_font(const juce::Font& font);

// The family name with the toolkit's placeholder names replaced by the families they stand for.
juce::String concrete_family_name(const juce::Font& font);
// "Regular" for the toolkit's default-style placeholder, else the style.
juce::String concrete_style(const juce::Font& font);

// Whether the typeface picked for the font has glyphs of one width.
bool is_fixed_width(const juce::Font& font);

}  // namespace kiv::graphics
