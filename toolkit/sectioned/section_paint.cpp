/*
 * Supplies the system font and the disclosure triangle used by the default drawing of section
 * headers in lists and tables.
 */
#include "sectioned/section_paint.h"

#include "kiv/jconvert.h"
#include "kiv/symbol.h"
#include "kiv/juce_text.h"

namespace kiv::toolkit::sectioned {

juce::Font system_font(float points, bool bold)
{
    const juce::Font font(kiv::utf8_string(systemfontsym()->name), points,
                          bold ? juce::Font::bold : juce::Font::plain);
    return font.withPointHeight(points);
}

void fill_disclosure_triangle(juce::Graphics& g, int height, bool open)
{
    // The shape is centred on half the height. For a height of 20 the closed triangle's tip is at
    // (17, 10).
    const float m = static_cast<float>(height) / 2.0f;
    juce::Path triangle;
    if (open)
        triangle.addTriangle(9.0f, m - 4.0f, 13.5f, m + 4.0f, 18.0f, m - 4.0f);
    else
        triangle.addTriangle(10.0f, m - 4.5f, 17.0f, m, 10.0f, m + 4.5f);
    // Filled with the colour already set on g, so callers choose it first.
    g.fillPath(triangle);
}

}  // namespace kiv::toolkit::sectioned
