// The scanner shared by the JavaScript and expression tokenisers; the languages differ only in
// how an identifier is classified.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>

namespace kiv::controls {

// Answers the token type of an identifier.
using IdentifierClassifier = std::function<int(const juce::String& identifier)>;

// Consumes one token after any blanks and answers its type (CodeTokenType).
int scan_code_token(juce::CodeDocument::Iterator& source, const IdentifierClassifier& classify);

}  // namespace kiv::controls
