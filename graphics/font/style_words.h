// Words of font style names ("Bold", "Italic", "Oblique"), matched whole and in any case.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kiv::graphics {

bool has_word(const juce::String& text, const char* word);
bool style_is_bold(const juce::String& style);
// "Italic" or "Oblique".
bool style_is_italic(const juce::String& style);

}  // namespace kiv::graphics
