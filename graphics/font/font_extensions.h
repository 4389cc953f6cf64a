// What the toolkit's font layer is extended with: glyph positions with per-glyph substitute
// fonts, name normalisation, concrete and localized names and the fixed-width trait.
#pragma once

#include <vector>

#include <juce_graphics/juce_graphics.h>

namespace kiv::graphics {

// Glyph numbers and x offsets (one more than the glyphs: the last is the end of the text) of
// the text in the font, scaled as the toolkit scales plain positions. When glyph_fonts is not
// empty it holds the font each glyph is drawn and measured with; used_fallback tells whether
// any of them is another face than the font's own.
void glyph_positions_with_fallback(const juce::Font& font, const juce::String& text, juce::Array<int>& glyphs,
                                   juce::Array<float>& offsets, bool& used_fallback,
                                   std::vector<juce::Font>& glyph_fonts);

// The installed family and style the font's name stands for (through the normalised-font
// cache).
juce::Font normalized_font(const juce::Font& font);

// The family name with the toolkit's placeholder names replaced by the families they stand for.
juce::String concrete_family_name(const juce::Font& font);
// "Regular" for the toolkit's default-style placeholder, else the style.
juce::String concrete_style(const juce::Font& font);

// The family and style names of the typeface picked for the font, in the user's language where
// the face has them.
juce::String localized_family(const juce::Font& font);
juce::String localized_style(const juce::Font& font);

// Whether the typeface picked for the font has glyphs of one width.
bool is_fixed_width(const juce::Font& font);

}  // namespace kiv::graphics
