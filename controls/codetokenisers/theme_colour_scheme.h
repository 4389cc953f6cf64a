// Colour schemes of the tokenisers, built from theme colours by key.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <utility>
#include <vector>

namespace kiv::controls {

// One entry per (name, theme key) pair, in order; a key the theme does not know gives
// transparent black.
juce::CodeEditorComponent::ColourScheme theme_colour_scheme(
    const std::vector<std::pair<const char*, const char*>>& entries);

}  // namespace kiv::controls
