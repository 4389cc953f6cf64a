// The text rules of the code editor and its annotations, on plain text: line endings, tab
// expansion, the indentation of a new line and the program's token.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace kiv::controls {

// The text with each CR LF and each lone CR turned into LF.
juce::String normalized_line_endings(const juce::String& text);

// The text with each tab replaced by the spaces up to the next multiple of tab_size.
juce::String convert_tabs(const juce::String& text, int tab_size);

// The tabs that begin a line after this one: its leading tabs plus each '{' in it.
int new_line_tabs(const juce::String& line);

// Widens start and end to the token around end: letters, digits, '_' and a '.' met before any
// letter or '_' (1.5 is one token, a.b two); start stays within end's line.
void widen_to_token(const juce::CodeDocument& doc, juce::CodeDocument::Position& start,
                    juce::CodeDocument::Position& end);

}  // namespace kiv::controls
