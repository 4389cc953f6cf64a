// Measuring with a font.
#include "font/font.h"

using namespace kiv::graphics;

namespace kiv::graphics {

// The height is the sum of ascent and descent, with no line gap added. The maximum advances are
// not measured and are reported as 0.
void font_extents(const juce::Font& font, t_jgraphics_font_extents* extents)
{
    if (extents == nullptr)
        return;
    extents->ascent = font.getAscent();
    extents->descent = font.getDescent();
    extents->height = extents->ascent + extents->descent;
    extents->max_x_advance = 0;
    extents->max_y_advance = 0;
}

// Either output may be null. A null text still gives the height but leaves width untouched, so the
// caller should set it beforehand.
void font_text_measure(const juce::Font& font, const char* text, double* width, double* height)
{
    if (height != nullptr)
        *height = font.getHeight();
    if (text != nullptr && width != nullptr)
        *width = font.getStringWidthFloat(from_utf8(text));
}

}  // namespace kiv::graphics

void jfont_extents(t_jfont* font, t_jgraphics_font_extents* extents)
{
    if (font != nullptr)
        font_extents(font->font, extents);
}

void jfont_text_measure(t_jfont* font, const char* text, double* width, double* height)
{
    if (font != nullptr)
        font_text_measure(font->font, text, width, height);
}

void jfont_get_em_dimensions(t_jfont* font, double* width, double* height)
{
    if (font == nullptr)
        return;
    juce::Typeface::Ptr typeface = font->font.getTypefacePtr();
    if (typeface == nullptr)
        return;
    // The typeface measures at a height of 1, so the width is multiplied by the font's height: 0.8
    // at height 20 gives 16.
    if (width != nullptr)
        *width = typeface->getStringWidth("M") * font->font.getHeight();
    if (height != nullptr)
        *height = font->font.getHeight();
}

// The factor turns a height into points, so its reciprocal is the height per point: a factor of
// 0.8 gives 1.25. Without a typeface, or with a factor of 0 that cannot be divided by, the ratio
// is 1.
double jfont_get_heighttocharheightratio(t_jfont* font)
{
    if (font == nullptr)
        return 1.0;
    juce::Typeface::Ptr typeface = font->font.getTypefacePtr();
    if (typeface == nullptr || typeface->getHeightToPointsFactor() == 0)
        return 1.0;
    return 1.0 / typeface->getHeightToPointsFactor();
}
