#pragma once
// Texts the data view's cells show: atoms as text, translated words.
#include <juce_core/juce_core.h>

#include "kiv/atom.h"

namespace kiv::toolkit {

// The atoms as one line of text; empty for none.
juce::String cell_atoms_text(const atom* atoms, long count);
// A word of the interface in the user's language.
juce::String cell_tr(const char* text);

}  // namespace kiv::toolkit
