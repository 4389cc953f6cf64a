// Character sets: conversion between the named encodings, the kept Mac Roman converters,
// UTF-8 validity and the encoding guess, counting and stepping, URL encoding.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/charset.h"
#include "kiv/kernel.h"
#include "support/log_capture.h"
#include "text/charset.h"

namespace {

using kiv::test::LogCapture;

// Takes the count instead of stopping at a zero byte, so UTF-16 results and counted terminators
// are compared in full.
std::string bytes_of(const char* p, long n)
{
    return std::string(p, static_cast<size_t>(n));
}

// Fixture for the conversion tests. The classes are set up once for the whole suite, so the tests
// share the kernel state and must free what they create.
class Charset : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        linklist_initclass();
        hashtab_initclass();
        ASSERT_EQ(charset_init(), 0);
    }
    // charset_convert between two names; the bytes with outlen, or "<err N>".
    std::string convert(const char* from, const std::string& in, const char* to)
    {
        // Both results start at values a success would replace, so the failure branch can check
        // that no pointer was handed out.
        char* out = nullptr;
        long outlen = -1;
        const t_kiv_err err = charset_convert(gensym(from), in.data(), static_cast<long>(in.size()), gensym(to),
                                              &out, &outlen);
        if (err != 0) {
            EXPECT_EQ(out, nullptr);
            return "<err " + std::to_string(err) + ">";
        }
        std::string result = bytes_of(out, outlen);
        // The converted block belongs to the caller, so it is copied first and then released with
        // the kernel's own free.
        sysmem_freeptr(out);
        return result;
    }
};

TEST_F(Charset, ConvertsBetweenNamedEncodingsWithACountedTerminator)
{
    struct Case {
        const char* from;
        std::string in;
        const char* to;
        std::string out;  // outlen bytes: the text and its terminator
    };
    // Literals holding zero bytes need an explicit length, or std::string would stop at the first
    // zero. The length also shows the terminator rule: é in UTF-8 is two bytes plus one zero, 3 in
    // all; abc in utf-16be is six bytes plus one zero, 7; a in utf-16le already ends with a zero
    // and stays at 2. Plain utf-16 without a byte order mark is read high byte first.
    const Case cases[] = {
        {"macroman", "\x8E", "utf-8", std::string("\xC3\xA9\0", 3)},
        {"utf-8", "\xC3\xA9", "macroman", std::string("\x8E\0", 2)},
        {"ms-ansi", "\xE9", "utf-8", std::string("\xC3\xA9\0", 3)},
        {"utf-8", "\xC3\xA9", "ms-ansi", std::string("\xE9\0", 2)},
        {"utf-8", "caf\xC3\xA9", "iso-8859-1", std::string("caf\xE9\0", 5)},
        {"shift_jis", "\x82\xA0", "utf-8", std::string("\xE3\x81\x82\0", 4)},
        // UTF-16 sources are read from their bytes, in their own byte order.
        {"utf-16", std::string("\x00\xE9\x00\x61", 4), "utf-8", std::string("\xC3\xA9" "a\0", 4)},
        {"utf-16be", std::string("\x26\x6B", 2), "utf-8", std::string("\xE2\x99\xAB\0", 4)},
        {"utf-16le", std::string("\xE9\x00", 2), "utf-8", std::string("\xC3\xA9\0", 3)},
        // A result that already ends with a zero byte is kept as it is.
        {"utf-8", "a", "utf-16le", std::string("a\0", 2)},
        {"us-ascii", "abc", "utf-16be", std::string("\0a\0b\0c\0", 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        EXPECT_EQ(convert(c.from, c.in, c.to), c.out);
    }
}

TEST_F(Charset, UnknownNamesAndMissingArgumentsFail)
{
    {
        LogCapture log;
        // Encoding names are matched by case: UTF-8 in capitals is unknown here, while utf-8 works
        // in the other tests.
        EXPECT_EQ(convert("UTF-8", "abc", "macroman"), "<err -1>");
        EXPECT_EQ(convert("utf-8", "abc", "binary"), "<err -1>");
        EXPECT_TRUE(log.contains("charset: could not create new converter (bad or no character set supplied)"));
        EXPECT_EQ(charset_converter_new(nullptr, gensym("utf-8")), nullptr);
    }
    // A non-null marker that is not a real block; these calls must all fail, so it is neither read
    // nor freed.
    char* out = reinterpret_cast<char*>(1);
    long outlen = 7;
    struct Case {
        const char* name;
        t_kiv_err got;
    };
    // The calls run while this array is being filled, before the loop starts; the loop only
    // compares the stored results. A length of 0 counts as missing input even with a valid
    // pointer.
    const Case cases[] = {
        {"no input", charset_convert(gensym("utf-8"), nullptr, 3, gensym("macroman"), &out, &outlen)},
        {"no source", charset_convert(nullptr, "abc", 3, gensym("macroman"), &out, &outlen)},
        {"no out", charset_convert(gensym("utf-8"), "abc", 3, gensym("macroman"), nullptr, &outlen)},
        {"no outlen", charset_convert(gensym("utf-8"), "abc", 3, gensym("macroman"), &out, nullptr)},
        {"empty input", charset_convert(gensym("utf-8"), "abc", 0, gensym("macroman"), &out, &outlen)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, -1);
    }
}

TEST_F(Charset, ConverterObjectConvertsWithoutTerminatorAndIsFoundByName)
{
    kivclass* c = class_findbyname(gensym("nobox"), gensym("charset_converter"));
    ASSERT_NE(c, nullptr);
    t_charset_converter* x = charset_converter_new(gensym("macroman"), gensym("utf-8"));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(object_class(x), c);
    char* out = nullptr;
    long outlen = 0;
    ASSERT_EQ(charset_converter_convert(x, "\x8E\xA5", 2, &out, &outlen), 0);
    // Two input bytes give 2 + 3 = 5 bytes, and outlen counts just these, unlike charset_convert,
    // which adds a terminator to the count.
    EXPECT_EQ(bytes_of(out, outlen), "\xC3\xA9\xE2\x80\xA2");
    sysmem_freeptr(out);
    // The converter is reusable: no state is left from the previous call.
    ASSERT_EQ(charset_converter_convert(x, "a", 1, &out, &outlen), 0);
    EXPECT_EQ(bytes_of(out, outlen), "a");
    sysmem_freeptr(out);
    EXPECT_EQ(charset_converter_convert(x, "a", 0, &out, &outlen), -1);
    object_free(x);
}

TEST_F(Charset, KeptMacRomanConvertersAndSymbols)
{
    long outlen = -1;
    char* roman = charset_utf8tomacroman("caf\xC3\xA9", -1, &outlen);
    ASSERT_NE(roman, nullptr);
    EXPECT_EQ(bytes_of(roman, outlen), std::string("caf\x8E\0", 5));  // the terminator converted too
    sysmem_freeptr(roman);
    // With a count of 2 just the é is converted: the x is not read and no terminator is counted,
    // so the result is one byte. With -1 above, the terminator was part of the input and so of the
    // count.
    roman = charset_utf8tomacroman("\xC3\xA9x", 2, &outlen);
    ASSERT_NE(roman, nullptr);
    EXPECT_EQ(bytes_of(roman, outlen), "\x8E");
    sysmem_freeptr(roman);
    EXPECT_EQ(charset_utf8tomacroman(nullptr, -1, &outlen), nullptr);

    symbol* plain = gensym("plain name");
    // Symbols are unique by name, so comparing pointers is enough; a name that needs no conversion
    // gives back the very same symbol.
    EXPECT_EQ(charset_macromantoutf8_sym(plain), plain);
    EXPECT_EQ(charset_macromantoutf8_sym(gensym("caf\x8E")), gensym("caf\xC3\xA9"));
    EXPECT_EQ(charset_macromantoutf8_sym(nullptr), nullptr);

    long n = 0;
    char* utf8 = kiv::charset::macroman_to_utf8("\xA5x", 2, &n);
    ASSERT_NE(utf8, nullptr);
    // The block ends with a zero that n leaves out: the bullet takes three bytes and the x one,
    // which makes 4.
    EXPECT_STREQ(utf8, "\xE2\x80\xA2x");
    EXPECT_EQ(n, 4);
    sysmem_freeptr(utf8);
}

TEST_F(Charset, Utf8ValidityAndSevenBitFlag)
{
    struct Case {
        std::string bytes;
        long n;  // -1: up to the terminator
        long valid;
        // Tells whether the bytes stay below 0x80, apart from validity: ab, a zero and c are
        // seven-bit but not valid, because the zero comes before the end.
        long ascii;
    };
    // C0 80 is an overlong form of zero, and F5 would start a code point above U+10FFFF; both are
    // refused although their continuation bytes are well formed.
    const Case cases[] = {
        {"\xC3\xA9", 2, 1, 0},
        {"plain text", -1, 1, 1},
        {std::string("ab\0c", 4), 4, 0, 1},
        {std::string("ab\0", 3), 3, 1, 1},
        {"\xC3", 1, 0, 0},
        {"\xC3\xA9", 1, 0, 0},  // the sequence must fit in the count
        {"\xC0\x80", 2, 0, 0},
        {"\xF5\x80\x80\x80", 4, 0, 0},
        {"\xF0\x9F\x8E\xB5", 4, 1, 0},
        {"\xED\xA0\x80", 3, 0, 0},  // a surrogate code point is not a character
        {"\xE2\x80", -1, 0, 0},     // cut short by the terminator
        {"", 0, 1, 1},
        {"abc\xC3\xA9", 3, 1, 1},   // only the counted bytes are read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes) + " n=" + std::to_string(c.n));
        // -5 is neither flag value, so a call that stored nothing would show up.
        long ascii = -5;
        EXPECT_EQ(charset_isvalidutf8(c.bytes.data(), c.n, &ascii), c.valid);
        EXPECT_EQ(ascii, c.ascii);
        EXPECT_EQ(kiv::charset::is_utf8(c.bytes.data(), c.n), c.valid == 1);
    }
    long ascii = -5;
    EXPECT_EQ(charset_isvalidutf8(nullptr, -1, &ascii), 0);
    // With null text the flag is not written, so a caller must not read it after such a call.
    EXPECT_EQ(ascii, -5);
}

TEST_F(Charset, GuessesTheEncoding)
{
    std::string alternating;
    for (int i = 0; i < 50; ++i)
        alternating += std::string("a\0", 2);
    // One zero is the second byte of its pair and the other the first byte of its pair, so neither
    // byte order fits the whole text.
    std::string both_orders = std::string("a\0", 2) + std::string("\0b", 2) + std::string(40, 'x');
    struct Case {
        const char* name;
        std::string bytes;
        long n;
        const char* expected;
    };
    // A byte order mark decides before anything else, even when the bytes after it are an
    // incomplete pair. Without a mark, regular zero bytes lead to binary and not to a UTF-16 name;
    // text that is not valid UTF-8 and has no zeros falls back to macroman.
    const Case cases[] = {
        {"utf-8", "caf\xC3\xA9", 5, "utf-8"},
        {"utf-16le mark", "\xFF\xFE\xC3", 3, "utf-16le"},
        {"utf-16be mark", "\xFE\xFF\x80\x81", 4, "utf-16be"},
        {"letters and zero bytes", alternating, 100, "binary"},
        {"a pair of zero bytes", std::string("\x80x\0\0", 4), 4, "binary"},
        {"zeros on both sides of pairs", both_orders, static_cast<long>(both_orders.size()), "binary"},
        {"invalid without zeros", "caf\x8E and more", 13, "macroman"},
        {"one invalid byte", "\x8E", 1, "macroman"},
        {"invalid up to the terminator", "caf\x8E", -1, "macroman"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        symbol* s = charset_whichencoding(c.bytes.data(), c.n, nullptr);
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s->name, c.expected);
    }
    EXPECT_EQ(charset_whichencoding(nullptr, 4, nullptr), gensym("macroman"));
    long ascii = -1;
    EXPECT_EQ(charset_whichencoding("abc", -1, &ascii), gensym("utf-8"));
    EXPECT_EQ(ascii, 1);
}

TEST_F(Charset, CountsAndStepsWithinTheText)
{
    long bytes = -1;
    EXPECT_EQ(charset_utf8_count("a\xC3\xA9", &bytes), 2);
    EXPECT_EQ(bytes, 3);
    EXPECT_EQ(charset_utf8_count("a\x80" "bc", &bytes), 1);  // a stray continuation byte stops
    EXPECT_EQ(bytes, 1);
    EXPECT_EQ(charset_utf8_count(nullptr, &bytes), 0);
    EXPECT_EQ(bytes, 0);

    // A lead byte whose sequence is cut by the terminator never walks past it.
    const char cut[] = {'a', '\xF0', '\x9F', 0, 'Z', 'Z', 0};
    // F0 announces four bytes but two are there, and these two count as one character. A blind
    // step of four from index 1 would land on index 5, among the Z bytes behind the terminator.
    EXPECT_EQ(charset_utf8_count(cut, &bytes), 2);
    EXPECT_EQ(bytes, 3);
    long d = 99;
    EXPECT_EQ(charset_utf8_offset(cut, 5, &d), cut + 3);
    EXPECT_EQ(d, 3);

    const char* text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5z";
    struct Case {
        long n;
        long offset;
    };
    // The characters start at bytes 0, 1, 3, 6 and 10, with the terminator at 11. Asking for 9
    // steps stops at 11, and d reports the bytes really moved.
    const Case forward[] = {{0, 0}, {1, 1}, {2, 3}, {3, 6}, {4, 10}, {5, 11}, {9, 11}};
    for (const Case& c : forward) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(charset_utf8_offset(text, c.n, &d), text + c.offset);
        EXPECT_EQ(d, c.offset);
    }
    const char* end = text + 11;
    // The same boundaries seen from the end: z is one byte back, the four-byte note begins at -5,
    // the euro sign at -8, é at -10 and a at -11.
    const Case back[] = {{-1, -1}, {-2, -5}, {-3, -8}, {-4, -10}, {-5, -11}};
    for (const Case& c : back) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(charset_utf8_offset(end, c.n, &d), end + c.offset);
        EXPECT_EQ(d, c.offset);
    }
    EXPECT_EQ(charset_utf8_offset(text + 3, -1, &d), text + 1);  // after C3 A9: back to C3
    EXPECT_EQ(d, -2);
    // Stepping forward has to start on a character boundary; from inside é the call gives null and
    // a distance of 0.
    EXPECT_EQ(charset_utf8_offset(text + 2, 1, &d), nullptr);  // a continuation byte as a lead
    EXPECT_EQ(d, 0);
    const char stray[] = {'a', '\x80', '\x80', '\x80', '\x80', '\x80', 0};
    // The backward step looks for a byte that is not a continuation byte, with no limit of three,
    // so it passes all five and stops on the a.
    EXPECT_EQ(charset_utf8_offset(stray + 6, -1, &d), stray);  // back over the whole run
    EXPECT_EQ(d, -6);
    EXPECT_EQ(charset_utf8_offset(nullptr, 1, &d), nullptr);

    const struct {
        const char* p;
        long width;
    } widths[] = {{"a", 1}, {"\xC3\xA9", 2}, {"\xE2\x82\xAC", 3}, {"\xF0\x9F\x8E\xB5", 4},
                  {"\xA9", 0}, {"", 0},     {"\xF8", 1},          {nullptr, 0}};
    for (const auto& w : widths)
        EXPECT_EQ(charset_utf8_char_bytelength(w.p), w.width);
}

TEST_F(Charset, UrlEncodingAndSpaces)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {" ", "%20"},
        {"~", "%7E"},
        {":", "%3A"},
        {"/", "/"},
        {"a-z_A.Z0?=&;$!*+,", "a-z_A.Z0?=&;$!*+,"},
        {"\"#%'()<>[]\\^{}|", "%22%23%25%27%28%29%3C%3E%5B%5D%5C%5E%7B%7D%7C"},
        {"@`", "@`"},
        {"\x7F\xC3\xA9", "%7F%C3%A9"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        // The function is not told the size of out, so the caller must allow three bytes for each
        // input byte plus the terminator; the longest case needs 15 * 3 + 1 = 46.
        char out[64];
        ASSERT_EQ(charset_urlencode(c.in, out), 0);
        EXPECT_STREQ(out, c.out);
    }
    char out[4];
    EXPECT_EQ(charset_urlencode(nullptr, out), -1);
    EXPECT_EQ(charset_urlencode("a", nullptr), -1);

    // The range goes below 0 and past 255 on purpose: values outside a byte must give 0 too.
    for (long c = -1; c < 300; ++c)
        EXPECT_EQ(charset_isspace(c), (c >= 9 && c <= 13) || c == 32 ? 1 : 0) << c;
}

TEST_F(Charset, Utf16UnitsAndBack)
{
    long count = -1;
    unsigned short* units = charset_utf8tounicode("a\xC3\xA9\xF0\x9F\x8E\xB5", &count);
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(count, 4);
    // The last character, U+1F3B5, lies above U+FFFF and becomes the pair D83C DFB5, hence 4 units
    // for 3 characters. The fifth unit read is the terminator, which the count leaves out.
    EXPECT_THAT(std::vector<unsigned short>(units, units + 5), ::testing::ElementsAre(0x61, 0xE9, 0xD83C, 0xDFB5, 0));
    long len = -1;
    char* back = charset_unicodetoutf8(units, count, &len);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back, "a\xC3\xA9\xF0\x9F\x8E\xB5");
    EXPECT_EQ(len, 7);
    sysmem_freeptr(back);
    sysmem_freeptr(units);

    {
        LogCapture log;
        // The literal is split so that the b is not read as part of the hex escape. The bad byte
        // turns into one asterisk and the rest of the text is still converted.
        units = charset_utf8tounicode("a\xFF" "b", &count);
        ASSERT_NE(units, nullptr);
        EXPECT_EQ(count, 3);
        EXPECT_THAT(std::vector<unsigned short>(units, units + 4), ::testing::ElementsAre('a', '*', 'b', 0));
        EXPECT_TRUE(log.contains("Attempting to convert non UTF-8 characters"));
        sysmem_freeptr(units);
    }

    const unsigned short abc[] = {'a', 'b', 'c', 0};
    back = charset_unicodetoutf8(abc, 0, &len);  // count 0: up to the 0 unit
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back, "abc");
    EXPECT_EQ(len, 3);
    sysmem_freeptr(back);
    const unsigned short decomposed[] = {'e', 0x301};
    // The array has no 0 unit at its end, so the count is required. The letter and its combining
    // accent come back as the single character é, two bytes instead of three.
    back = charset_unicodetoutf8(decomposed, 2, &len);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back, "\xC3\xA9");
    EXPECT_EQ(len, 2);
    sysmem_freeptr(back);
}

}  // namespace
