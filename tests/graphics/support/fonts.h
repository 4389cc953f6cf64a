// The pinned font of the text tests, and the toolkit font a test computes expectations with.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include "kiv/jfont.h"

namespace kiv::test {

constexpr const char* kTestFamily = "DejaVu Sans";

inline juce::Font test_font(double size)
{
    return juce::Font(kTestFamily, 12.0f, juce::Font::plain).withPointHeight(static_cast<float>(size));
}

// A font handle released at the end of the scope.
struct FontHandle {
    explicit FontHandle(double size, const char* family = kTestFamily)
        : font(jfont_create(family, JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_NORMAL, size))
    {
    }
    ~FontHandle() { jfont_destroy(font); }
    FontHandle(const FontHandle&) = delete;
    FontHandle& operator=(const FontHandle&) = delete;
    operator t_jfont*() const { return font; }
    t_jfont* font;
};

}  // namespace kiv::test
