// Keywords grouped by length: lengths 2 to 6 have a table each, 7 to 16 share one.
#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <string_view>
#include <vector>

namespace kiv::controls {

class KeywordTable {
public:
    KeywordTable(std::initializer_list<std::initializer_list<std::string_view>> by_length);
    // For 2 to 16 characters only; exact, case-sensitive.
    bool contains(const juce::String& identifier) const;

private:
    std::vector<std::vector<std::string_view>> tables_;  // lengths 2..6, then 7..16
};

}  // namespace kiv::controls
