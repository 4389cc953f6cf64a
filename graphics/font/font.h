// The font handle and what the font and text code share.
#pragma once

#include <functional>
#include <vector>

#include <juce_graphics/juce_graphics.h>

#include "kiv/jfont.h"
#include "kiv/juce_text.h"

struct _jfont {
    int32_t refcount = 1;
    juce::Font font;
};

namespace kiv::graphics {

// A text or name handed in as UTF-8 (null gives the empty string), checked and repaired.
inline juce::String from_utf8(const char* text)
{
    return kiv::utf8_string(text);
}

// A point size as the font's point height, and back.
juce::Font with_point_size(const juce::Font& font, double size);
double point_size_of(const juce::Font& font);

// A toolkit font of the family (empty: the default family), slant and weight (any non-zero
// value sets the flag) and point size.
juce::Font make_font(const char* name, long slant, long weight, double size);

// The same font made anew, not taken from the fonts made before.
juce::Font make_font_uncached(const char* name, long slant, long weight, double size);

// The entries of the font list: for each family, one per style, the family alone for a style
// "Regular" (any case), else the family, a blank and the style.
std::vector<juce::String> font_list_entries(const juce::StringArray& families,
                                            const std::function<juce::StringArray(const juce::String&)>& styles_of);

// The family name of the typeface the toolkit picks for the font.
juce::String typeface_family(const juce::Font& font);

// Measuring shared by fonts and contexts.
void font_extents(const juce::Font& font, t_jgraphics_font_extents* extents);
void font_text_measure(const juce::Font& font, const char* text, double* width, double* height);
// A wrapped text's size and line count; the same font, text and width asked again is answered
// from the measures kept (at most a few thousand).
void font_measure_wrapped(const juce::Font& font, const char* text, double wrapwidth, long includewhitespace,
                          double* width, double* height, long* numlines);
// The same, always laid out anew.
void font_measure_wrapped_uncached(const juce::Font& font, const char* text, double wrapwidth, long includewhitespace,
                                   double* width, double* height, long* numlines);
// The bytes of the texts whose wrapped measures are kept (for tests).
std::size_t font_measures_kept_text_bytes();

}  // namespace kiv::graphics
