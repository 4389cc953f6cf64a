// The bounded text buffers of a markup layout.
#pragma once

#include <cstddef>
#include <string>

namespace kiv::controls::markup {

// Each buffer holds at most one byte less of UTF-8 text.
constexpr size_t kMarkupBufferBytes = 2048;

// Appends as much of the text as fits in the buffer, never cutting a character in two; the
// number of bytes appended.
size_t markup_append(char* buffer, const char* text, size_t length);
// The format with its first "%s" replaced by the text; any other '%' stays as it is.
std::string markup_substitute(const char* format, const char* text);

}  // namespace kiv::controls::markup
