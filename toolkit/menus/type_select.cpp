/*
 * Picks the item that typed characters point to: keyPressed first drops the prefix on keys that
 * are not text, then type extends it and takes the first candidate starting with it, or else the
 * one with the best score.
 */
#include "menus/type_select.h"

#include <cstdlib>

namespace kiv::toolkit {

int substringMatchScore(const juce::String& text, const juce::String& prefix)
{
    const int n = juce::jmin(text.length(), prefix.length());
    for (int i = 0; i < n; ++i) {
        const auto a = static_cast<int>(juce::CharacterFunctions::toUpperCase(text[i]));
        const auto b = static_cast<int>(prefix[i]);
        // Text "Ab" against prefix "AC" differs at index 1, 'B' (66) against 'C' (67): 512 - 1 =
        // 511, just under the 512 of two matching characters.
        if (a != b)
            return 256 * (i + 1) - std::abs(a - b);
    }
    return 256 * n;
}

TypeToSelect::TypeToSelect(std::function<uint32_t()> clock) : clock_(std::move(clock))
{
    if (!clock_)
        clock_ = [] { return juce::Time::getMillisecondCounter(); };
}

void TypeToSelect::keyPressed(const juce::KeyPress& key)
{
    const juce::juce_wchar c = key.getTextCharacter();
    if (!juce::CharacterFunctions::isLetterOrDigit(c) && !juce::CharacterFunctions::isWhitespace(c))
        prefix_.clear();
}

int TypeToSelect::type(juce::juce_wchar character, const std::vector<TypeSelectItem>& items)
{
    const uint32_t now = clock_();
    if (now - last_ > timeoutMs)  // unsigned: a wrapped counter still gives the distance
        prefix_.clear();
    last_ = now;
    prefix_ += juce::String::charToString(juce::CharacterFunctions::toUpperCase(character));

    // A true prefix match wins at once, whatever the scores of earlier items.
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].candidate && items[i].text.startsWithIgnoreCase(prefix_))
            return static_cast<int>(i);

    int best = -1;
    int best_score = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i].candidate)
            continue;
        const int score = substringMatchScore(items[i].text, prefix_);
        // Strictly greater, so the earliest item wins a tie and a score of 0 or less is not
        // picked; with no candidates the answer stays -1.
        if (score > best_score) {
            best = static_cast<int>(i);
            best_score = score;
        }
    }
    return best;
}

}  // namespace kiv::toolkit
