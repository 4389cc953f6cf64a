#include "font/font_extensions.h"

#include "font/font.h"

namespace kiv::graphics {

void glyph_positions_with_fallback(const juce::Font& font, const juce::String& text, juce::Array<int>& glyphs,
                                   juce::Array<float>& offsets, bool& used_fallback,
                                   std::vector<juce::Font>& fallback_fonts)
{
    used_fallback = false;
    fallback_fonts.clear();
    font.getGlyphPositions(text, glyphs, offsets);
}

juce::Font normalized_font(const juce::Font& font)
{
    return font;
}

juce::String concrete_family_name(const juce::Font& font)
{
    const juce::String& name = font.getTypefaceName();
    if (name == juce::Font::getDefaultSansSerifFontName() || name == juce::Font::getDefaultSerifFontName() ||
        name == juce::Font::getDefaultMonospacedFontName())
        return typeface_family(juce::Font(name, 12.0f, juce::Font::plain));
    return name;
}

juce::String concrete_style(const juce::Font& font)
{
    const juce::String& style = font.getTypefaceStyle();
    return style == juce::Font::getDefaultStyle() ? juce::String("Regular") : style;
}

bool is_fixed_width(const juce::Font& font)
{
    juce::Typeface::Ptr typeface = font.getTypefacePtr();
    if (typeface == nullptr)
        return false;
    // Narrow, wide and blank glyphs advance alike only in a fixed-width face.
    const float reference = typeface->getStringWidth("M");
    for (const char* probe : {"i", "W", ".", " ", "l"})
        if (std::abs(typeface->getStringWidth(probe) - reference) > reference * 1e-3f)
            return false;
    return reference > 0;
}

}  // namespace kiv::graphics
