// Shortening a text with an ellipsis to fit a width.
#include <cstring>

#include "font/font.h"

using namespace kiv::graphics;

void jfont_ellipsifytext(t_jfont* font, char* text, long size, double width)
{
    if (font == nullptr || text == nullptr || size <= 0)
        return;
    const juce::Font& f = font->font;
    const juce::String full = juce::String::fromUTF8(text, static_cast<int>(strnlen(text, static_cast<size_t>(size))));
    if (width > f.getStringWidthFloat(full))
        return;
    const juce::String ellipsis = juce::String::charToString(static_cast<juce::juce_wchar>(0x2026));
    const float e = f.getStringWidthFloat(ellipsis);
    for (int n = full.length() - 1; n >= 0; --n) {
        const juce::String shortened = full.substring(0, n) + ellipsis;
        // Only a whole result that fits the buffer is written, so it always ends with the ellipsis.
        // Bytes as stored: an invalid sequence may re-encode shorter than it is.
        const size_t bytes = std::strlen(shortened.toRawUTF8());
        if (width >= f.getStringWidthFloat(full.substring(0, n)) + e && bytes < static_cast<size_t>(size)) {
            std::memcpy(text, shortened.toRawUTF8(), bytes + 1);
            return;
        }
    }
}
