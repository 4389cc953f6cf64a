// Type-to-select in an open menu window: the typed prefix, its timeout, and the item it picks.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace kiv::toolkit {

// 256 per leading character that matches (text upper-cased, prefix as given); at the first
// difference, at 0-based i, 256 * (i + 1) minus the distance of the two character codes.
int substringMatchScore(const juce::String& text, const juce::String& prefix);

// What the chooser needs of one item of a menu window.
struct TypeSelectItem {
    juce::String text;
    bool candidate = false;  // could be chosen, or opens a non-empty submenu
};

class TypeToSelect {
public:
    static constexpr uint32_t timeoutMs = 1250;

    // The millisecond counter; the toolkit's by default.
    explicit TypeToSelect(std::function<uint32_t()> clock = {});

    // Adds the key's character to the prefix (after a pause over the timeout the prefix starts
    // again) and answers the index of the item to highlight, or -1 (the key is not consumed).
    int type(juce::juce_wchar character, const std::vector<TypeSelectItem>& items);
    // Keys without a letter, digit or blank character clear the prefix.
    void keyPressed(const juce::KeyPress& key);
    void clear() { prefix_.clear(); }
    const juce::String& prefix() const { return prefix_; }

private:
    std::function<uint32_t()> clock_;
    juce::String prefix_;
    uint32_t last_ = 0;
};

}  // namespace kiv::toolkit
