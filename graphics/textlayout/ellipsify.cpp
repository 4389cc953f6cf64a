// Shortening a text with an ellipsis to fit a width.
#include <cstring>

#include "font/font.h"
#include "kiv/juce_text.h"

using namespace kiv::graphics;

void jfont_ellipsifytext(t_jfont* font, char* text, long size, double width)
{
    if (font == nullptr || text == nullptr || size <= 0)
        return;
    const juce::Font& f = font->font;
    const size_t stored = strnlen(text, static_cast<size_t>(size));
    const juce::String full = kiv::utf8_string(text, static_cast<long>(stored));
    if (width > f.getStringWidthFloat(full))
        return;
    const juce::String ellipsis = juce::String::charToString(static_cast<juce::juce_wchar>(0x2026));
    const float e = f.getStringWidthFloat(ellipsis);
    const char* dots = ellipsis.toRawUTF8();
    const size_t dots_bytes = std::strlen(dots);
    for (int n = full.length() - 1; n >= 0; --n) {
        // The kept characters' own bytes, then the ellipsis; only a whole result that fits the
        // buffer is written, so it always ends with the ellipsis.
        const size_t kept = kiv::utf8_string_prefix_bytes(text, stored, static_cast<size_t>(n));
        if (width >= f.getStringWidthFloat(full.substring(0, n)) + e && kept + dots_bytes < static_cast<size_t>(size)) {
            std::memcpy(text + kept, dots, dots_bytes + 1);
            return;
        }
    }
    // Not even the ellipsis fits.
    text[0] = '\0';
}
