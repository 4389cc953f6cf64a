/*
 * Turns UTF-8 bytes into juce::String and measures how many bytes a given number of characters
 * takes. Both functions step through the text with character_length, which tells a whole
 * well-formed character from a malformed byte. A malformed byte counts as one character in the
 * measure, in agreement with the string, where it becomes one U+FFFD.
 */
#include "kiv/juce_text.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace kiv {

namespace {

bool continuation(unsigned char c)
{
    return (c & 0xc0) == 0x80;
}

// The length of the well-formed character at p (n bytes left), 0 for none: no overlong form,
// no UTF-16 surrogate, nothing above U+10FFFF.
size_t character_length(const unsigned char* p, size_t n)
{
    const unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    if (c >= 0xc2 && c <= 0xdf)
        return n >= 2 && continuation(p[1]) ? 2 : 0;
    if (c >= 0xe0 && c <= 0xef) {
        // After 0xe0 a second byte under 0xa0 would be overlong; after 0xed one over 0x9f would be
        // a surrogate.
        const unsigned char low = c == 0xe0 ? 0xa0 : 0x80;
        const unsigned char high = c == 0xed ? 0x9f : 0xbf;
        return n >= 3 && p[1] >= low && p[1] <= high && continuation(p[2]) ? 3 : 0;
    }
    if (c >= 0xf0 && c <= 0xf4) {
        const unsigned char low = c == 0xf0 ? 0x90 : 0x80;
        const unsigned char high = c == 0xf4 ? 0x8f : 0xbf;
        return n >= 4 && p[1] >= low && p[1] <= high && continuation(p[2]) && continuation(p[3]) ? 4 : 0;
    }
    return 0;
}

}  // namespace

size_t utf8_string_prefix_bytes(const char* text, size_t size, size_t count)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    size_t at = 0;
    // The maximum with 1 steps over a malformed byte, without which the loop would not advance.
    for (; count > 0 && at < size && p[at] != 0; --count)
        at += std::max<size_t>(character_length(p + at, size - at), 1);
    return at;
}

juce::String utf8_string(const char* text, long bytes)
{
    if (text == nullptr)
        return {};
    // A negative bytes means that text is terminated; otherwise bytes is a limit, and an earlier
    // terminator still ends the text.
    const size_t size = bytes < 0 ? std::strlen(text) : strnlen(text, static_cast<size_t>(bytes));
    if (size > INT_MAX)
        return {};  // more than a toolkit string holds
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    size_t at = 0;
    size_t length = 0;
    while (at < size && (length = character_length(p + at, size - at)) != 0)
        at += length;
    // Well-formed text is converted straight from the input; the copy below is made just for
    // repairs.
    if (at == size)
        return juce::String::fromUTF8(text, static_cast<int>(size));
    std::string repaired(text, at);
    while (at < size) {
        length = character_length(p + at, size - at);
        if (length == 0) {
            repaired += "\xef\xbf\xbd";
            ++at;
        } else {
            repaired.append(text + at, length);
            at += length;
        }
    }
    return juce::String::fromUTF8(repaired.data(), static_cast<int>(repaired.size()));
}

}  // namespace kiv
