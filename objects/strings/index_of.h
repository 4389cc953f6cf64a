// The character-wise search shared by the search, replace and split operators.
#pragma once

#include <string_view>
#include <vector>

namespace kiv::objects::strings {

// The character position of the first occurrence of the pattern in the text at or after the
// start, or -1 (also for an empty pattern and a start at or past the end).
long index_of(const std::vector<std::string_view>& text, const std::vector<std::string_view>& pattern, long start);

// The byte offset in text of character i of chars (cut from text); past the last character
// it is the end of the counted characters.
size_t byte_offset(std::string_view text, const std::vector<std::string_view>& chars, size_t i);

}  // namespace kiv::objects::strings
