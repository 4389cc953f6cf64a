// UTF-8 at its edges: forms that only look valid, stepping back over hostile bytes, and
// cutting a text to a byte limit without splitting a character.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/charset.h"
#include "text/charset.h"

namespace {

// The cases sit on both sides of each limit. For instance E0 9F BF decodes to 0x7FF, which fits in
// two bytes and is refused, while E0 A0 80 is 0x800 and the first value that needs three. ED 9F BF
// is U+D7FF, just below the surrogates, and F4 90 80 80 is 0x110000, one past the last code point.
TEST(Utf8Validity, OverlongSurrogateAndOutOfRangeFormsAreInvalid)
{
    const struct {
        const char* name;
        std::string bytes;
        bool valid;
    } cases[] = {
        {"overlong slash, two bytes", "\xC0\xAF", false},
        {"overlong U+007F", "\xC1\xBF", false},
        {"overlong slash, three bytes", "\xE0\x80\xAF", false},
        {"overlong U+07FF", "\xE0\x9F\xBF", false},
        {"smallest three-byte form", "\xE0\xA0\x80", true},
        {"overlong slash, four bytes", "\xF0\x80\x80\xAF", false},
        {"overlong U+FFFF", "\xF0\x8F\xBF\xBF", false},
        {"smallest four-byte form", "\xF0\x90\x80\x80", true},
        {"last before the surrogates", "\xED\x9F\xBF", true},
        {"first high surrogate", "\xED\xA0\x80", false},
        {"last low surrogate", "\xED\xBF\xBF", false},
        {"surrogate pair in three-byte forms", "\xED\xA0\xBD\xED\xB8\x80", false},
        {"first after the surrogates", "\xEE\x80\x80", true},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", true},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"overlong dot inside a path", "a\xC0\xAE\xC0\xAE/b", false},
        {"overlong after valid text", "caf\xC3\xA9 \xE0\x80\xAE", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No case contains a NUL byte, so the explicit length and the terminated form cover the
        // same bytes and must agree.
        EXPECT_EQ(charset_isvalidutf8(c.bytes.data(), static_cast<long>(c.bytes.size()), nullptr), c.valid ? 1 : 0);
        EXPECT_EQ(charset_isvalidutf8(c.bytes.c_str(), -1, nullptr), c.valid ? 1 : 0);  // up to the terminator
    }
}

// The text in a block of its own, so that a read outside it is caught by the sanitizer.
struct Block {
    // The terminator is part of the block, so reading it is allowed, and the first byte after it
    // is already outside.
    explicit Block(const std::string& bytes) : data(bytes.begin(), bytes.end()) { data.push_back(0); }
    const char* at(size_t i) const { return data.data() + i; }
    std::vector<char> data;
};

struct StepCase {
    const char* name;
    std::string bytes;
    size_t from;  // the index stepped from
    // Counts characters, negative for steps back, whereas offset is the expected movement in bytes
    // with the same sign.
    long n;
    long offset;
};

// Steps each case with step(block start, text, n, &offset) and checks where it lands.
template <typename Step>
void check_steps(const std::vector<StepCase>& cases, Step step)
{
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Block b(c.bytes);
        // The starting value of 99 is no expected offset, so a step that forgets to write its
        // result fails, even where the right answer is 0.
        long d = 99;
        EXPECT_EQ(step(b.at(0), b.at(c.from), c.n, &d), b.at(c.from) + c.offset);
        EXPECT_EQ(d, c.offset);
    }
}

// This form gets no start pointer, so each text begins with a byte that is not a continuation
// byte; otherwise the step would run out of the block. In the third case the first step goes from
// 11 to the b at 5 and the second to the a at 0, giving -11.
TEST(Utf8Stepping, BackOneCharacterReachesItsLeadHoweverLongTheRun)
{
    check_steps(
        {
            {"five continuation bytes after a letter", "a\x80\x80\x80\x80\x80", 6, -1, -6},
            {"a four-byte character and a stray byte", "z\xF0\x9F\x8E\xB5\x80", 6, -1, -5},
            {"two steps over long runs", "a\x80\x80\x80\x80" "b\x80\x80\x80\x80\x80", 11, -2, -11},
        },
        [](const char*, const char* text, long n, long* d) { return charset_utf8_offset(text, n, d); });
}

// With a start pointer, a run that has no lead byte ends at the start: three continuation bytes
// give -3. Asking for more characters than there are also stops there, or at the terminator when
// going forward, and reports the bytes really moved.
TEST(Utf8Stepping, WithinTheTextStoppingAtItsStart)
{
    check_steps(
        {
            {"continuation bytes only", "\x80\x80\x80", 3, -1, -3},
            {"more steps than characters", "\xA9" "b", 2, -5, -2},
            {"at the start already", "abc", 0, -1, 0},
            {"one character back", "a\xC3\xA9", 3, -1, -2},
            {"two characters back", "a\xC3\xA9", 3, -2, -3},
            {"three back from two", "a\xC3\xA9", 3, -3, -3},
            {"forward as the plain form", "a\xC3\xA9z", 0, 2, 3},
            {"forward stops at the terminator", "a\xC3\xA9", 1, 9, 2},
        },
        charset_utf8_offset_within);
    const Block b("a\xC3\xA9");
    long d = 99;
    // Unusable arguments give a null pointer, and the offset is set to 0 so that a caller who adds
    // it anyway does not move.
    EXPECT_EQ(charset_utf8_offset_within(nullptr, b.at(1), -1, &d), nullptr);
    EXPECT_EQ(d, 0);
    EXPECT_EQ(charset_utf8_offset_within(b.at(2), b.at(1), -1, &d), nullptr);  // start after the text
    EXPECT_EQ(charset_utf8_offset_within(b.at(0), nullptr, 1, &d), nullptr);
    EXPECT_EQ(charset_utf8_offset_within(b.at(0), b.at(2), 1, &d), nullptr);  // continuation byte as a lead
}

// For E2 82 AC after an a, limits of 2 and 3 both keep 1 byte because the character is incomplete,
// and 4 keeps all. Stray continuation bytes and FF begin no character that could be completed, so
// they are kept rather than trimmed.
TEST(Utf8Cut, APrefixDropsOnlyACharacterItCutsShort)
{
    const struct {
        std::string bytes;
        size_t n;
        size_t kept;
    } cases[] = {
        {"abc", 3, 3},
        {"a\xC3\xA9", 2, 1},
        {"a\xC3\xA9", 3, 3},
        {"a\xE2\x82\xAC", 2, 1},
        {"a\xE2\x82\xAC", 3, 1},
        {"a\xE2\x82\xAC", 4, 4},
        {"a\xF0\x9F\x8E\xB5", 4, 1},
        {"\xF0\x9F\x8E\xB5", 4, 4},
        {"\xF0\x9F\x8E\xB5z", 5, 5},
        // Bytes that are not UTF-8 stay.
        {"a\x80", 2, 2},
        {"\x80\x80\x80\x80\x80\x80", 6, 6},
        {"ab\xFF", 3, 3},
        {"", 0, 0},
    };
    for (const auto& c : cases) {
        // Printed in escaped form, because a prefix may end inside a character and would garble
        // the failure message.
        SCOPED_TRACE(testing::PrintToString(c.bytes.substr(0, c.n)));
        const Block b(c.bytes);
        EXPECT_EQ(kiv::charset::whole_utf8_prefix(b.at(0), c.n), c.kept);
    }
}

}  // namespace
