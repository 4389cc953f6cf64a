/*
 * Splits style names at spaces, tabs, hyphens and underscores, so "Semi-Bold" counts as bold but
 * "SemiBold" does not.
 */
#include "font/style_words.h"

namespace kiv::graphics {

bool has_word(const juce::String& text, const char* word)
{
    juce::StringArray words;
    words.addTokens(text, " \t-_", "");
    for (const juce::String& w : words)
        if (w.equalsIgnoreCase(word))
            return true;
    return false;
}

bool style_is_bold(const juce::String& style)
{
    return has_word(style, "Bold");
}

bool style_is_italic(const juce::String& style)
{
    return has_word(style, "Italic") || has_word(style, "Oblique");
}

}  // namespace kiv::graphics
