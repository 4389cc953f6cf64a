// Colour schemes of the tokenisers, built from theme colours by key.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <string>
#include <utility>
#include <vector>

namespace kiv::controls {

// (entry name, theme key) pairs.
using ColourEntries = std::vector<std::pair<std::string, std::string>>;

// The theme colour registered under key; transparent black when the theme does not know it.
juce::Colour theme_colour(const char* key);

// One entry per pair, in order; a key the theme does not know gives transparent black.
juce::CodeEditorComponent::ColourScheme theme_colour_scheme(const ColourEntries& entries);

// The first ten entries of the JavaScript and expression schemes ("Error" to "Punctuation"),
// their keys the key prefix followed by the lower-case name.
ColourEntries scanner_colour_entries(const std::string& key_prefix);

}  // namespace kiv::controls
