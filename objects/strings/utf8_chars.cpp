// Cutting texts into UTF-8 characters without reading past their end.
#include "strings/utf8_chars.h"

namespace kiv::objects::strings {

namespace {

// Splits text into views of one character each, taking the width from the lead byte; a width of 0
// marks a continuation byte, where cutting stops.
size_t lead_width(unsigned char c)
{
    if (c >= 0xF0 && c <= 0xF7)
        return 4;
    if (c >= 0xE0 && c <= 0xEF)
        return 3;
    if (c >= 0xC0 && c <= 0xDF)
        return 2;
    if (c >= 0x80 && c <= 0xBF)
        return 0;
    return 1;
}

}  // namespace

std::vector<std::string_view> utf8_chars(std::string_view text)
{
    // The views point into the caller's text, which must outlive them.
    std::vector<std::string_view> chars;
    size_t i = 0;
    while (i < text.size() && text[i] != '\0') {
        const size_t width = lead_width(static_cast<unsigned char>(text[i]));
        if (width == 0)
            break;
        size_t k = 1;
        // Following bytes are counted without checking that they are continuation bytes.
        while (k < width && i + k < text.size() && text[i + k] != '\0')
            ++k;
        chars.push_back(text.substr(i, k));
        i += k;
    }
    return chars;
}

std::string join_chars(const std::vector<std::string_view>& chars, size_t from, size_t to)
{
    std::string out;
    // A to beyond the last character is clipped to the end.
    for (size_t i = from; i < to && i < chars.size(); ++i)
        out += chars[i];
    return out;
}

}  // namespace kiv::objects::strings
