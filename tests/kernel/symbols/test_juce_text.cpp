// Outside text handed to the toolkit: well-formed UTF-8 is kept as it is, and each byte that
// begins no well-formed character becomes U+FFFD.
#include <gtest/gtest.h>

#include <string>

#include "kiv/juce_text.h"

namespace {

TEST(JuceText, KeepsWellFormedTextAndRepairsTheRest)
{
    const std::string r = "\xef\xbf\xbd";  // U+FFFD
    const struct {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"ascii", "plain", "plain"},
        {"two to four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5"},
        {"overlong 0", std::string("a\xc0\x80z"), "a" + r + r + "z"},
        {"stray lead bytes", "\xe2 x \xf0\x9f", r + " x " + r + r},
        {"stray continuation bytes", "\x80\xbf", r + r},
        {"surrogate", "\xed\xa0\x80", r + r + r},
        {"above U+10FFFF", "\xf4\x90\x80\x80", r + r + r + r},
        {"five-byte form", "\xf8\x88\x80\x80\x80", r + r + r + r + r},
        {"bytes fe and ff", "\xfe\xff", r + r},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(kiv::utf8_string(k.in.c_str()).toStdString(), k.out) << k.name;
        EXPECT_EQ(kiv::utf8_string(k.in.data(), static_cast<long>(k.in.size())).toStdString(), k.out) << k.name;
    }
}

TEST(JuceText, SizedTextEndsAtItsCountOrAZeroByte)
{
    EXPECT_EQ(kiv::utf8_string("abcdef", 3).toStdString(), "abc");
    EXPECT_EQ(kiv::utf8_string(std::string("ab\0cd", 5).data(), 5).toStdString(), "ab");
    // A character cut by the count is repaired, not read past.
    EXPECT_EQ(kiv::utf8_string("x\xc3\xa9", 2).toStdString(), "x\xef\xbf\xbd");
    EXPECT_EQ(kiv::utf8_string("abc", 0).toStdString(), "");
    EXPECT_EQ(kiv::utf8_string(nullptr).toStdString(), "");
}

// The bytes a prefix of the repaired string comes from: a well-formed character's own, one for
// each byte that was repaired.
TEST(JuceText, PrefixBytesFollowTheRepairedCharacters)
{
    const std::string text = "a\xc1\xbf\xc3\xa9z";
    const size_t cases[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 5}, {5, 6}, {9, 6}};
    for (const auto& k : cases)
        EXPECT_EQ(kiv::utf8_string_prefix_bytes(text.data(), text.size(), k[0]), k[1]) << k[0];
    EXPECT_EQ(kiv::utf8_string(text.c_str()).length(), 5);
}

}  // namespace
