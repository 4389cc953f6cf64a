// The bounded text buffers of a markup layout.
#pragma once

#include <cstddef>
#include <string>

namespace kiv::controls::markup {

constexpr size_t kMarkupBufferBytes = 2048;

// At most one byte less than kMarkupBufferBytes of UTF-8 text. Text past the limit is dropped: a
// character that does not fit whole is left out, and so is all text appended after it. Zeroed
// memory is an empty buffer.
struct MarkupBuffer {
    char text[kMarkupBufferBytes];
    bool full;  // text was dropped

    void clear() noexcept
    {
        text[0] = 0;
        full = false;
    }
    bool empty() const noexcept { return text[0] == 0; }
    // Appends as much of the bytes as fits; the number of bytes appended.
    size_t append(const char* bytes, size_t length) noexcept;
};

// The format with its first "%s" replaced by the text; any other '%' stays as it is.
std::string markup_substitute(const char* format, const char* text);

}  // namespace kiv::controls::markup
