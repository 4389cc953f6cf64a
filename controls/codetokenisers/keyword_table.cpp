/*
 * Finds keywords by choosing a table from the identifier's length and searching only that one.
 */
#include "codetokenisers/keyword_table.h"

#include <algorithm>

namespace kiv::controls {

KeywordTable::KeywordTable(std::initializer_list<std::initializer_list<std::string_view>> by_length)
{
    for (const auto& words : by_length)
        tables_.emplace_back(words);
}

bool KeywordTable::contains(const juce::String& identifier) const
{
    const int n = identifier.length();
    if (n < 2 || n > 16)
        return false;
    // Length 2 gives table 0 and length 6 table 4; 7 to 16 all give table 5, which may be absent.
    const size_t table = (size_t)std::min(n, 7) - 2;
    if (table >= tables_.size())
        return false;
    const std::string utf8 = identifier.toStdString();
    const auto& words = tables_[table];
    return std::find(words.begin(), words.end(), std::string_view(utf8)) != words.end();
}

}  // namespace kiv::controls
