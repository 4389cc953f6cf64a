// Naive search by UTF-8 characters.
#include "strings/index_of.h"

namespace kiv::objects::strings {

// Searches lists of characters by trying each start in turn, and turns a character position back
// into a byte offset in the text they were cut from.
long index_of(const std::vector<std::string_view>& text, const std::vector<std::string_view>& pattern, long start)
{
    const auto c = static_cast<long>(text.size());
    const auto p = static_cast<long>(pattern.size());
    if (start < 0 || start >= c || p == 0)
        return -1;
    // The bound keeps t + j inside the text, so a pattern longer than the rest gives -1.
    for (long t = start; t + p <= c; ++t) {
        long j = 0;
        while (j < p && text[static_cast<size_t>(t + j)] == pattern[static_cast<size_t>(j)])
            ++j;
        if (j == p)
            return t;
    }
    return -1;
}

size_t byte_offset(std::string_view text, const std::vector<std::string_view>& chars, size_t i)
{
    // The views must point into text itself, since the offset is a pointer difference.
    if (i < chars.size())
        return static_cast<size_t>(chars[i].data() - text.data());
    if (chars.empty())
        return 0;
    return static_cast<size_t>(chars.back().data() + chars.back().size() - text.data());
}

}  // namespace kiv::objects::strings
