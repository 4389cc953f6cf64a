// Type-to-select: the match score, the typed prefix and its timeout, and which items typing
// can reach.
#include <gtest/gtest.h>

#include "menus/type_select.h"

namespace {

using kiv::toolkit::substringMatchScore;
using kiv::toolkit::TypeSelectItem;
using kiv::toolkit::TypeToSelect;

TEST(SubstringMatchScore, CountsTheMatchingLeadAndTheFirstDifference)
{
    struct Case {
        const char* text;
        const char* prefix;
        int score;
    } cases[] = {
        {"APPLE", "APX", 256 * 3 - ('X' - 'P')},  // 760
        {"apple", "AP", 512},                     // the text is compared upper-cased
        {"Apple", "ap", 256 - ('a' - 'A')},       // the prefix is not
        {"MAIN", "MAIN", 1024},
        {"MA", "MAIN", 512},  // the shorter length counts
        {"", "A", 0},
        {"B", "A", 256 - 1},
        {"A", "Z", 256 - 25},
    };
    for (const Case& c : cases)
        EXPECT_EQ(substringMatchScore(c.text, c.prefix), c.score) << c.text << " / " << c.prefix;
}

class TypeSelect : public ::testing::Test {
protected:
    uint32_t now = 1000;
    TypeToSelect typing{[this] { return now; }};

    // Types the characters `gap` ms apart; the answer to the last one.
    int type(const char* keys, const std::vector<TypeSelectItem>& items, uint32_t gap = 100)
    {
        int answer = -1;
        for (const char* k = keys; *k != 0; ++k) {
            now += gap;
            answer = typing.type(static_cast<juce::juce_wchar>(*k), items);
        }
        return answer;
    }
};

TEST_F(TypeSelect, TheFirstCandidateStartingWithThePrefixWins)
{
    const std::vector<TypeSelectItem> items = {
        {"Mango", false},  // disabled, a separator or a header: not a candidate
        {"Apple", true},
        {"main", true},
        {"Map", true},
        {"Markup", true},
    };
    EXPECT_EQ(type("ma", items), 2);
    EXPECT_EQ(typing.prefix(), "MA");
    EXPECT_EQ(type("r", items), 4);
    // Nothing starts with "MARX": the best score among candidates ("Markup": 3 matching).
    EXPECT_EQ(type("x", items), 4);
}

TEST_F(TypeSelect, APauseOverTheTimeoutStartsANewPrefix)
{
    const std::vector<TypeSelectItem> items = {{"Alpha", true}, {"Beta", true}, {"Bravo", true}};
    EXPECT_EQ(type("b", items), 1);
    EXPECT_EQ(type("r", items, TypeToSelect::timeoutMs), 2);  // exactly the timeout: same prefix
    EXPECT_EQ(typing.prefix(), "BR");
    EXPECT_EQ(type("a", items, TypeToSelect::timeoutMs + 1), 0);
    EXPECT_EQ(typing.prefix(), "A");
    // A wrapped millisecond counter still measures the pause.
    now = 0xFFFFFF00u;
    type("b", items);
    EXPECT_EQ(type("r", items, 0x200), 2);
    EXPECT_EQ(typing.prefix(), "BR");
}

TEST_F(TypeSelect, KeysWithoutALetterOrDigitClearThePrefix)
{
    const std::vector<TypeSelectItem> items = {{"Alpha", true}, {"Beta", true}};
    type("be", items);
    typing.keyPressed(juce::KeyPress('e', {}, 'e'));
    typing.keyPressed(juce::KeyPress(' ', {}, ' '));
    EXPECT_EQ(typing.prefix(), "BE");
    typing.keyPressed(juce::KeyPress(juce::KeyPress::downKey));
    EXPECT_EQ(typing.prefix(), "");
    type("be", items);
    typing.keyPressed(juce::KeyPress('-', {}, '-'));
    EXPECT_EQ(typing.prefix(), "");
}

TEST_F(TypeSelect, NoCandidateNoScoreAboveZeroNoSelection)
{
    EXPECT_EQ(type("a", {{"Alpha", false}, {"", true}}), -1);
    EXPECT_EQ(type("q", {}), -1);
}

}  // namespace
