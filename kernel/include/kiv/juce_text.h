// Text from outside handed to the toolkit as a string. The toolkit's own UTF-8 constructors size
// the string from the decoded characters and copy the bytes, so malformed UTF-8 overruns it:
// every such text goes through here, where it is checked and repaired.
#pragma once

#include <juce_core/juce_core.h>

namespace kiv {

// The UTF-8 text (bytes < 0: up to its terminator; else that many bytes, or up to a 0 byte
// before them) as a toolkit string; each byte that begins no well-formed character becomes
// U+FFFD. Null gives the empty string.
juce::String utf8_string(const char* text, long bytes = -1);

// How many of the size bytes of the text the first count characters of its utf8_string come
// from (all of them when it has fewer characters).
size_t utf8_string_prefix_bytes(const char* text, size_t size, size_t count);

}  // namespace kiv
