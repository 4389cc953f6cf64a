// String and value utilities: length-prefixed strings, case, brackets, four-character
// codes, SQL pattern escaping, versions, base64 and its published symbols, byte swaps,
// tolerant float comparison and its report.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "kiv/kernel.h"
#include "kiv/strutil.h"
#include "objects/core_init.h"
#include "support/log_capture.h"

namespace {

using kiv::test::LogCapture;

TEST(StrUtil, LengthPrefixedCopies)
{
    // One count byte can express at most 255, so 300 characters force a cut: p[0] becomes 255 and
    // the last 45 characters are dropped.
    const std::string long_text(300, 'q');
    unsigned char p[256];
    std::memset(p, 0xEE, sizeof p);
    ctopcpy(p, long_text.c_str());
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(p + 1), 255), std::string(255, 'q'));

    char c[256];
    ptoccpy(c, p);
    EXPECT_EQ(std::string(c), std::string(255, 'q'));

    ctopcpy(p, "abc");
    EXPECT_EQ(p[0], 3);
    unsigned char copy[256];
    std::memset(copy, 0xEE, sizeof copy);
    pstrcpy(p, copy);
    // The literal is split because a hex escape takes in every hex digit after it, and a, b and c
    // are hex digits. The four bytes compared are the count 3 and the text.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(copy), 4), "\x03" "abc");
    EXPECT_EQ(copy[4], 0xEE);  // nothing beyond the counted bytes
    ptoccpy(c, copy);
    EXPECT_STREQ(c, "abc");

    ctopcpy(p, "");
    EXPECT_EQ(p[0], 0);
    // Stale text in c shows that a count of 0 still writes a terminator instead of leaving the
    // buffer as it was.
    std::strcpy(c, "old");
    ptoccpy(c, p);
    EXPECT_STREQ(c, "");
}

TEST(StrUtil, CopiesAreKernelBlocks)
{
    char* s = newstr("text");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "text");
    EXPECT_EQ(sysmem_ptrsize(s), 5u);
    freestring(s);
    freestring(nullptr);
    EXPECT_EQ(newstr(nullptr), nullptr);

    LogCapture log;
    // This array never came from the kernel allocator, so freestring has to refuse it with a
    // logged message. The capture is opened first to catch it.
    char not_a_block[8] = "stack";
    freestring(not_a_block);
    EXPECT_TRUE(log.contains("sysmem_freeptr: trying to free bad ptr"));
}

TEST(StrUtil, LetterCaseIsAsciiOnly)
{
    // '@' and '[' stand just outside 'A' to 'Z', the backquote and '{' just outside 'a' to 'z', so
    // a range check that is off by one fails here. -55 is the byte 0xC9, a letter in Latin-1, and
    // must come back unchanged.
    const struct {
        signed char in;
        signed char lower;
        signed char upper;
    } cases[] = {
        {'A', 'a', 'A'}, {'Z', 'z', 'Z'}, {'a', 'a', 'A'}, {'z', 'z', 'Z'}, {'@', '@', '@'},
        {'[', '[', '['}, {'`', '`', '`'}, {'{', '{', '{'}, {'5', '5', '5'}, {-55, -55, -55},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.in));
        EXPECT_EQ(char_tolower(c.in), c.lower);
        EXPECT_EQ(char_toupper(c.in), c.upper);
    }
    char text[] = "caf\xC3\xA9 mix_Ed 9z";
    upper_string(text);
    EXPECT_STREQ(text, "CAF\xC3\xA9 MIX_ED 9Z");
}

TEST(StrUtil, DebracketRemovesEveryPairAndStaysInTheText)
{
    // The results follow one rule: while the text starts with '[' and has at least two characters,
    // its first and last characters go, whatever the last one is. So "[abc" gives "ab", and "[[]"
    // becomes "[" and stops there.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"[[abc]]", "abc"}, {"[abc]", "abc"}, {"[abc", "ab"}, {"[]", ""},    {"[", "["},
        {"abc]", "abc]"},   {"", ""},         {"[[[x]]]", "x"}, {"[[]", "["}, {"a[b]", "a[b]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        // The text sits after a guard byte that must never be written.
        std::vector<char> buffer(std::strlen(c.in) + 2, '#');
        std::strcpy(buffer.data() + 1, c.in);
        debracket(buffer.data() + 1);
        EXPECT_STREQ(buffer.data() + 1, c.out);
        EXPECT_EQ(buffer[0], '#');
    }
}

TEST(StrUtil, FourCharacterCodesAreMostSignificantFirstPerThread)
{
    const t_uint32 text = ('T' << 24) | ('E' << 16) | ('X' << 8) | 'T';
    const char* mine = OSTypeString(text);
    EXPECT_STREQ(mine, "TEXT");
    std::string other_text;
    const char* other = nullptr;
    std::thread([&] {
        other = OSTypeString(0x6B697662);  // 'kivb'
        // The text is copied while the thread still runs, because storage kept per thread ends
        // with it. After the join only the address in other is compared, never what it points to.
        other_text = other;
    }).join();
    EXPECT_EQ(other_text, "kivb");
    EXPECT_NE(other, mine);
    EXPECT_STREQ(mine, "TEXT");  // another thread's call leaves this thread's text alone
    // The bytes are 'A', 0, 0 and 'B'. The first zero ends the C string, so the 'B' is not seen.
    EXPECT_STREQ(OSTypeString(0x41000042), "A");
}

TEST(StrUtil, SqlPatternEscapingBracketsWildcardsOnly)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"%_", "[%][_]"},
        {"50% off_now", "50[%] off[_]now"},
        {"it's [plain]", "it's [plain]"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        char* escaped = sqlstring_escape(c.in);
        ASSERT_NE(escaped, nullptr);
        EXPECT_STREQ(escaped, c.out);
        // The block is sized for the worst case, three characters for each one given, plus the
        // terminator. "50% off_now" has 11 characters, so it gets 34 bytes although the result
        // needs 16.
        EXPECT_EQ(sysmem_ptrsize(escaped), 3 * std::strlen(c.in) + 1);
        sysmem_freeptr(escaped);
    }
    EXPECT_EQ(sqlstring_escape(nullptr), nullptr);
}

TEST(StrUtil, VersionComparison)
{
    // The sign tells which side is newer: 1 for b, -1 for a. 0 means equal, but also that a text
    // could not be read, as with "8.6" or null. With flags 1 a pre-release b does not win: "8.5.0"
    // against "8.6.0-beta.1" gives -1 instead of 1.
    const struct {
        const char* a;
        const char* b;
        long flags;
        long expected;
    } cases[] = {
        {"8.5.0", "8.6.0", 0, 1},
        {"8.6.0", "8.5.0", 0, -1},
        {"8.6.0", "8.6.0", 0, 0},
        {"8.6.0+build.7", "8.6.0+other", 0, 0},
        {"8.10.0", "8.9.9", 0, -1},
        {"9.0.0", "10.0.0", 0, 1},
        {"8.6.0-beta.2", "8.6.0-alpha.3", 0, -1},  // another pre-release track
        {"8.6.0-beta.2", "8.6.0-beta.10", 0, 1},   // numeric identifiers compare as numbers
        {"8.6.0-beta.2", "8.6.0-beta.2", 0, 0},
        {"8.6.0-beta.2", "8.6.0", 0, 1},
        {"8.6.0-beta", "8.6.0-beta.1", 0, 1},
        {"8.6.0", "8.6.0-beta.1", 1, -1},
        {"8.5.0", "8.6.0-beta.1", 1, -1},  // a pre-release never counts as newer than a release
        {"8.5.0", "8.6.0-beta.1", 0, 1},
        {"8.6.0", "8.6.0-beta.1", 0, -1},
        {"not a version", "8.6.0", 0, 0},
        {"8.6.0", "8.6", 0, 0},
        {"8.06.0", "8.6.1", 0, 0},
        {"8.6.0-", "8.6.1", 0, 0},
        {nullptr, "8.6.0", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a ? c.a : "(null)") + " vs " + c.b + " flags " + std::to_string(c.flags));
        EXPECT_EQ(versioncmp_flags(c.a, c.b, c.flags), c.expected);
        if (c.flags == 0) {
            EXPECT_EQ(versioncmp(c.a, c.b), c.expected);
        }
    }
    // Since versioncmp answers 0 both for equal and for unreadable texts, this check is what tells
    // the two apart. Leading zeros and empty parts are refused. "99999999999.0.0" has the right
    // shape and fails only for the size of its number.
    const struct {
        const char* text;
        long ok;
    } parse[] = {{"1.2.3", 1},        {"0.0.0", 1},   {"1.2.3-rc.1+b.5", 1}, {"1.2", 0},       {"1.2.3.4", 0},
                 {"01.2.3", 0},       {"1.2.3-01", 0}, {"1.2.3-a..b", 0},   {"1.2.3+", 0},    {"v1.2.3", 0},
                 {"99999999999.0.0", 0}, {"", 0}};
    for (const auto& p : parse)
        EXPECT_EQ(versioncanparse(p.text), p.ok) << p.text;
}

TEST(StrUtil, VersionNumber)
{
    const short initial = kivversion();
    EXPECT_EQ(initial, 0x0800);
    kivversion_set(static_cast<short>(initial | 0x4000));
    EXPECT_EQ(kivversion(), 0x4800);
    // The version is shared by the whole process, so it is put back for the tests that run later.
    kivversion_set(initial);
}

// Runs one encoder, checks its return value and reported length, and returns the text after
// freeing the kernel block. Without a text the answer is "<null>" and len_out is left alone.
std::string encoded(t_kiv_err (*fn)(const char*, long, char**, long*), const std::string& data, long* len_out)
{
    char* text = nullptr;
    long len = -1;
    EXPECT_EQ(fn(data.data(), static_cast<long>(data.size()), &text, &len), 0);
    if (!text)
        return "<null>";
    EXPECT_EQ(static_cast<size_t>(len), std::strlen(text) + 1);  // the terminator is counted
    *len_out = len;
    std::string s(text);
    sysmem_freeptr(text);
    return s;
}

TEST(Base64, EncodesInLinesOrOneLine)
{
    const std::string line(64, 'A');
    // Lines break after 64 characters, which is 48 input bytes (48 / 3 x 4). Zero bytes encode as
    // 'A', so 48 of them fill one line and the 49th starts a second, "AA==". "\xFB\xFF" splits
    // into the values 62, 63 and 60, which reaches '+' and '/'. Empty input gets no newline.
    const struct {
        std::string data;
        std::string lines;
        std::string one_line;
    } cases[] = {
        {"abc", "YWJj\n", "YWJj"},
        {"a", "YQ==\n", "YQ=="},
        {"ab", "YWI=\n", "YWI="},
        {"", "", ""},
        {std::string(48, '\0'), line + "\n", line},
        {std::string(49, '\0'), line + "\nAA==\n", line + "AA=="},
        {"\xFB\xFF", "+/8=\n", "+/8="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data.size());
        long len = 0;
        EXPECT_EQ(encoded(b64_encode, c.data, &len), c.lines);
        EXPECT_EQ(len, static_cast<long>(c.lines.size()) + 1);
        EXPECT_EQ(encoded(b64_encode_nonl, c.data, &len), c.one_line);
        EXPECT_EQ(len, static_cast<long>(c.one_line.size()) + 1);
    }
}

TEST(Base64, DecodesWhatItEncodes)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    all += all;
    const struct {
        t_kiv_err (*encode)(const char*, long, char**, long*);
        t_kiv_err (*decode)(const char*, long, char**, long*);
    } pairs[] = {{b64_encode, b64_unencode}, {b64_encode_nonl, b64_unencode_nonl}};
    for (const auto& pair : pairs) {
        // Lengths 1, 2 and 3 need two, one and no padding characters; 47, 48 and 49 lie around the
        // 48 bytes that fill one line.
        for (size_t n : {size_t{0} + 1, size_t{2}, size_t{3}, size_t{47}, size_t{48}, size_t{49}, all.size()}) {
            SCOPED_TRACE(n);
            long len = 0;
            const std::string text = encoded(pair.encode, all.substr(0, n), &len);
            char* data = nullptr;
            long decoded = -2;
            ASSERT_EQ(pair.decode(text.c_str(), static_cast<long>(text.size()), &data, &decoded), 0);
            ASSERT_NE(data, nullptr);
            ASSERT_EQ(decoded, static_cast<long>(n));
            EXPECT_EQ(std::string(data, n), all.substr(0, n));
            // The block is as large as the encoded text, not the result: one byte sent as "AA==\n"
            // comes back in a 5 byte block. Take the length from decoded, not from the block size.
            EXPECT_EQ(sysmem_ptrsize(data), text.size());
            sysmem_freeptr(data);
        }
    }
}

TEST(Base64, DecodingNothingOrGarbage)
{
    // Junk in both outputs lets the checks below see them being cleared, not merely left at zero.
    char* data = reinterpret_cast<char*>(1);
    long len = 5;
    EXPECT_EQ(b64_unencode_nonl(nullptr, 4, &data, &len), -1);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(b64_unencode("YWJj", -1, &data, &len), -1);

    EXPECT_EQ(b64_unencode("!!!!", 4, &data, &len), -1);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(b64_unencode("YWJj!!!!", 8, &data, &len), -1);  // nothing of a text with a fault
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(len, 0);
}

TEST(Base64, PublishedUnderPrivateSymbolsAtStartUp)
{
    syscrypto_init();
    const struct {
        const char* name;
        t_kiv_err (*fn)(const char*, long, char**, long*);
    } bound[] = {{"##b64_encode##", b64_encode},
                 {"##b64_encode_nonl##", b64_encode_nonl},
                 {"##b64_unencode##", b64_unencode},
                 {"##b64_unencode_nonl##", b64_unencode_nonl}};
    for (const auto& b : bound) {
        SCOPED_TRACE(b.name);
        // A binding is an untyped pointer, so whoever reads it must cast back to the exact
        // signature, as the call below does.
        EXPECT_EQ(gensym(b.name)->binding, reinterpret_cast<void*>(b.fn));
    }
    // A module reaching the encoder by name.
    auto encode = reinterpret_cast<t_kiv_err (*)(const char*, long, char**, long*)>(gensym("##b64_encode##")->binding);
    char* text = nullptr;
    long len = 0;
    ASSERT_EQ(encode("abc", 3, &text, &len), 0);
    EXPECT_STREQ(text, "YWJj\n");
    sysmem_freeptr(text);
}

TEST(StrUtil, ByteSwapsReverseInPlace)
{
    unsigned char four[] = {1, 2, 3, 4, 0xEE};
    byteorder_swap_pointer_32(four);
    EXPECT_THAT(four, ::testing::ElementsAre(4, 3, 2, 1, 0xEE));
    unsigned char eight[] = {1, 2, 3, 4, 5, 6, 7, 8, 0xEE};
    byteorder_swap_pointer_64(eight);
    EXPECT_THAT(eight, ::testing::ElementsAre(8, 7, 6, 5, 4, 3, 2, 1, 0xEE));

    double d = 1.5;
    byteorder_swap_pointer_64(&d);
    byteorder_swap_pointer_64(&d);
    EXPECT_EQ(d, 1.5);
}

TEST(FuzzyFloat, ComparesWithRelativeOrAbsoluteTolerance)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Unequal values match when their difference is strictly below e times the larger magnitude,
    // or below e times the smallest normal double. For 1000 and 1000.01 at 1e-6, 0.01 is not below
    // 0.001. For 1e-310 and 2e-310 the absolute limit is about 2.2e-311 at 1e-3 and 2.2e-310 at
    // 0.01, and only the second exceeds the difference.
    const struct {
        double a;
        double b;
        double e;
        long expected;
    } cases[] = {
        {1.0, 1.0, 0, 1},
        {0.1, 0.1000001, 0, 0},
        {1e-320, 0, 1, 1},   // absolute: below 1 x the smallest normal double
        {1e-300, 0, 1, 0},
        {1000000, 1000001, 1e-5, 1},
        {1000, 1000.01, 1e-6, 0},
        {1, 2, 0.5, 0},  // strict: d = e x max
        {0.0, -0.0, 1e-6, 1},
        {nan, nan, 1e-6, 0},
        {nan, nan, 0, 0},
        {DBL_MAX, -DBL_MAX, 1, 0},
        {1e-310, 2e-310, 1e-3, 0},  // both tiny: absolute, scaled by the smallest normal
        {1e-310, 2e-310, 0.01, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " " << c.b << " e=" << c.e);
        EXPECT_EQ(fuzzy_floatcmp(c.a, c.b, c.e), c.expected);
    }
}

TEST(FuzzyFloat, SelfTestReportPassesEveryCase)
{
    LogCapture log;
    EXPECT_EQ(fuzzy_floatcmp_runtests(), 1);
    const std::vector<std::string> lines = log.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_THAT(lines.back(), ::testing::HasSubstr("PASSED: 85, FAILED: 0"));
    std::vector<std::string> headings;
    int cases = 0;
    for (const std::string& l : lines) {
        // A line without the word gives npos on both sides and passes; otherwise a 0 must follow
        // it.
        EXPECT_EQ(l.find("FAILED: "), l.find("FAILED: 0")) << l;
        // The sum equals 2 * npos, both wrapping alike, only when neither operator is found. This
        // picks out the single comparisons and leaves out the closing tally.
        if (l.rfind("PASSED: ", 0) == 0 && l.find(" == ") + l.find(" != ") != 2 * std::string::npos)
            ++cases;
        if (!l.empty() && l[0] == '\n')
            headings.push_back(l.substr(1));
    }
    EXPECT_EQ(cases, 85);
    EXPECT_THAT(headings, ::testing::ElementsAre("VALS", "BIG POS", "BIG NEG", "MID", "MID NEG", "SMALL", "SMALL NEG",
                                                 "SMALL DIFFS", "ZERO", "EXTREME RAZ", "INFINITIES", "NaN",
                                                 "OPPOSITE", "ULP", "USER", "PASSED: 85, FAILED: 0"));
    EXPECT_TRUE(log.contains("float_small: 4.94066e-312"));
    EXPECT_TRUE(log.contains("PASSED: 1e+06 == 1e+06"));
    EXPECT_TRUE(log.contains("PASSED: 4.94066e-312 != 0 (e = 1e-06)"));
    EXPECT_TRUE(log.contains("PASSED: nan != nan"));
}

}  // namespace
