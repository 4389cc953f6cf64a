// A text cut into its UTF-8 characters, as the string operators count them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kiv::objects::strings {

// The characters of the text in order: a lead byte 0xF0..0xF7 starts four bytes, 0xE0..0xEF
// three, 0xC0..0xDF two, any other byte one. Cutting stops at a stray continuation byte or a
// zero byte; a sequence cut short by the end of the text keeps the bytes that are there.
std::vector<std::string_view> utf8_chars(std::string_view text);

// The characters from..to (exclusive) joined.
std::string join_chars(const std::vector<std::string_view>& chars, size_t from, size_t to);

}  // namespace kiv::objects::strings
