// The JSON reader: values and their atoms, grammar, strings, errors, cleanup and pre-sizing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dictionary/dictionary_internal.h"
#include "test_json_support.h"

namespace {

using kiv::test::entry;
using kiv::test::Parsed;
using kiv::test::string_text;
using ::testing::ElementsAre;
using ::testing::StartsWith;

// Copies the names into strings before the symbol array is released, so the result stays valid
// without the dictionary. The order is kept as delivered, and callers compare it with ElementsAre,
// which is sensitive to order.
std::vector<std::string> ordered_keys(t_dictionary* d)
{
    long n = 0;
    symbol** keys = nullptr;
    dictionary_getkeys_ordered(d, &n, &keys);
    std::vector<std::string> out;
    for (long k = 0; k < n; ++k)
        out.push_back(keys[k]->name);
    // The pointer starts as null and stays so if the call hands out no array. The count goes back
    // together with the array.
    if (keys)
        dictionary_freekeys(d, n, keys);
    return out;
}

// The single value of a one-element top-level array.
atom only_value(const Parsed& p)
{
    // ADD_FAILURE records the failure but does not end the calling test, which goes on with a
    // zeroed atom. For that reason the callers assert on the parse error first. The null test must
    // stand before the size query.
    t_atomarray* arr = p.array();
    atom a{};
    if (!arr || atomarray_getsize(arr) != 1) {
        ADD_FAILURE() << "not a one-element array";
        return a;
    }
    atomarray_getindex(arr, 0, &a);
    return a;
}

// Makes byte differences readable in failure output: the two bytes of U+00E9 come out as "C3 A9 ".
std::string hex_bytes(const std::string& s)
{
    std::string out;
    // Two hex digits, a space and the terminating NUL fill the four bytes exactly.
    char b[4];
    // The loop variable is unsigned so that bytes from 0x80 up are not sign-extended when passed
    // to snprintf. As a negative int, 0xC3 would print as FFFFFFC3 and be cut by the buffer.
    for (unsigned char c : s) {
        std::snprintf(b, sizeof b, "%02X ", c);
        out += b;
    }
    return out;
}

// JSON has more kinds of value than the atoms tell apart: true and false arrive as the longs 1 and
// 0, so a reader of the dictionary cannot distinguish true from 1. Null keeps its entry, with an
// atom of type none.
TEST(JsonReaderValues, SampleObjectGivesTypesAndKeyOrder)
{
    Parsed p;
    kiv::test::parse(R"({"a": 1, "b": 2.5, "s": "x", "d": true, "e": false, "f": null, "g": [1, "y"], "h": {}})", p);
    ASSERT_EQ(p.err, 0) << p.error;
    t_dictionary* d = p.dict();
    ASSERT_NE(d, nullptr);
    EXPECT_THAT(ordered_keys(d), ElementsAre("a", "b", "s", "d", "e", "f", "g", "h"));
    atom a = entry(d, "a");
    EXPECT_EQ(a.a_type, atomtype_long);
    EXPECT_EQ(a.a_w.w_long, 1);
    a = entry(d, "b");
    EXPECT_EQ(a.a_type, atomtype_float);
    // 2.5 has an exact binary form, so plain equality is enough here.
    EXPECT_EQ(a.a_w.w_float, 2.5);
    EXPECT_EQ(string_text(entry(d, "s")), "x");
    a = entry(d, "d");
    EXPECT_EQ(a.a_type, atomtype_long);
    EXPECT_EQ(a.a_w.w_long, 1);
    a = entry(d, "e");
    EXPECT_EQ(a.a_type, atomtype_long);
    EXPECT_EQ(a.a_w.w_long, 0);
    EXPECT_EQ(entry(d, "f").a_type, atomtype_none);

    EXPECT_EQ(dictionary_entryisatomarray(d, gensym("g")), 1);
    auto g = static_cast<t_atomarray*>(entry(d, "g").a_w.w_obj);
    // Masking tests this one bit and lets the array carry other flags as well.
    EXPECT_EQ(atomarray_getflags(g) & ATOMARRAY_FLAG_OWNS_OBJECTS, ATOMARRAY_FLAG_OWNS_OBJECTS);
    ASSERT_EQ(atomarray_getsize(g), 2);
    atom item{};
    atomarray_getindex(g, 0, &item);
    EXPECT_EQ(item.a_type, atomtype_long);
    EXPECT_EQ(item.a_w.w_long, 1);
    atomarray_getindex(g, 1, &item);
    EXPECT_EQ(string_text(item), "y");

    EXPECT_EQ(dictionary_entryisdictionary(d, gensym("h")), 1);
    EXPECT_EQ(dictionary_getentrycount(static_cast<t_dictionary*>(entry(d, "h").a_w.w_obj)), 0);
}

// White space is accepted on both sides of the document, and the top level may be an array as well
// as an object.
TEST(JsonReaderValues, TopLevelArrayAndWhitespaceAroundDocument)
{
    Parsed p;
    kiv::test::parse(" \r\n\t[1, 2]\n\n  ", p);
    ASSERT_EQ(p.err, 0) << p.error;
    ASSERT_NE(p.array(), nullptr);
    EXPECT_EQ(atomarray_getsize(p.array()), 2);

    Parsed q;
    kiv::test::parse("{}\n  \r\n", q);
    EXPECT_EQ(q.err, 0) << q.error;
    EXPECT_NE(q.dict(), nullptr);
}

// The second "a" replaces a string with a number, so the type has to change along with the value,
// while the key order stays a, b and not b, a.
TEST(JsonReaderValues, RepeatedKeyKeepsFirstPlaceAndLastValue)
{
    Parsed p;
    kiv::test::parse(R"({"a": "first", "b": 3, "a": 2})", p);
    ASSERT_EQ(p.err, 0) << p.error;
    EXPECT_THAT(ordered_keys(p.dict()), ElementsAre("a", "b"));
    atom a = entry(p.dict(), "a");
    EXPECT_EQ(a.a_type, atomtype_long);
    EXPECT_EQ(a.a_w.w_long, 2);
}

// The nested dictionary is checked too, since it is made on a different path from the top one. A
// dictionary from dictionary_new starts with locking at 1, as the deserialize test below asserts.
TEST(JsonReaderValues, ParsedDictionariesDoNotLock)
{
    Parsed p;
    kiv::test::parse(R"({"inner": {"k": 1}})", p);
    ASSERT_NE(p.dict(), nullptr);
    EXPECT_EQ(p.dict()->locking.load(), 0);
    EXPECT_EQ(static_cast<t_dictionary*>(entry(p.dict(), "inner").a_w.w_obj)->locking.load(), 0);
}

// One number and its expected atom. When ok is false the parse must fail, and type and value are
// not looked at.
struct NumberCase {
    const char* text;
    bool ok;
    short type;
    double value;
};

// The accepted grammar differs from strict JSON: "1." and "0.e5" are valid with no digit after the
// point, yet "0e1" is refused although "0.e5" passes. A point or an exponent makes the result a
// float even when the value is whole, so 1E5 is the float 100000.
TEST(JsonReaderGrammar, Numbers)
{
    const NumberCase cases[] = {
        {"1", true, atomtype_long, 1},
        {"-0", true, atomtype_long, 0},
        {"-12", true, atomtype_long, -12},
        {"9223372036854775807", true, atomtype_long, 9223372036854775807.0},
        {"1.", true, atomtype_float, 1.0},
        {"1.e2", true, atomtype_float, 100.0},
        {"0.e5", true, atomtype_float, 0.0},
        {"1E5", true, atomtype_float, 100000.0},
        {"2.5e-3", true, atomtype_float, 0.0025},
        {"-0.5E+1", true, atomtype_float, -5.0},
        {"0e1", false, 0, 0},
        {"01", false, 0, 0},
        {".5", false, 0, 0},
        {"+1", false, 0, 0},
        {"-", false, 0, 0},
        {"1e", false, 0, 0},
        {"1e+", false, 0, 0},
        {"--1", false, 0, 0},
        {"1.5.2", false, 0, 0},
        {"tru", false, 0, 0},
        {"nul", false, 0, 0},
        {"True", false, 0, 0},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.text);
        Parsed p;
        // The number is wrapped in an array because a bare number is not a valid document; "5"
        // alone is one of the error cases further down.
        kiv::test::parse(std::string("[") + c.text + "]", p);
        if (!c.ok) {
            EXPECT_EQ(p.err, -1);
            continue;
        }
        ASSERT_EQ(p.err, 0) << p.error;
        const atom a = only_value(p);
        EXPECT_EQ(a.a_type, c.type);
        // Longs are compared as doubles, which is coarse at the top of the range:
        // 9223372036854775807 rounds to 2^63 on both sides. The next test compares that value as
        // an integer.
        if (c.type == atomtype_long)
            EXPECT_EQ(static_cast<double>(a.a_w.w_long), c.value);
        else
            EXPECT_DOUBLE_EQ(a.a_w.w_float, c.value);
    }
}

// An integer outside the signed 64-bit range is not an error. It turns into the nearest double, so
// 9223372036854775807 stays a long and the number one higher becomes a float; the negative limit
// works the same way one step lower.
TEST(JsonReaderGrammar, IntegersBeyondSixtyFourBitsBecomeFloats)
{
    // This is 10 to the power 399, far above the largest double of about 1.8e308, so the expected
    // result is infinity and still a successful parse.
    const std::string digits400 = "1" + std::string(399, '0');
    // The literal holding \x01 is written in two pieces because a hex escape takes in as many hex
    // digits as follow it; joined, the nines would become part of the escape.
    const struct {
        std::string json;
        bool integer;
        const char* number;  // the value, as text for strtoll or strtod
    } cases[] = {
        {"9223372036854775807", true, "9223372036854775807"},
        {"-9223372036854775808", true, "-9223372036854775808"},
        {"9223372036854775808", false, "9223372036854775808"},
        {"-9223372036854775809", false, "-9223372036854775809"},
        {"100000000000000000000", false, "1e20"},
        {"99999999999999999999", false, "99999999999999999999"},
        {"-99999999999999999999", false, "-99999999999999999999"},
        {"123456789012345678901234567890", false, "123456789012345678901234567890"},
        {"9999999999\x01" "9999999999", false, "99999999999999999999"},  // read through the token buffer
        {digits400, false, "inf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        Parsed p;
        kiv::test::parse("[" + c.json + "]", p);
        ASSERT_EQ(p.err, 0) << p.error;
        const atom a = only_value(p);
        if (c.integer) {
            ASSERT_EQ(a.a_type, atomtype_long);
            EXPECT_EQ(a.a_w.w_long, std::strtoll(c.number, nullptr, 10));
        } else {
            ASSERT_EQ(a.a_type, atomtype_float);
            // Exact equality is intended: the reader must round to the same double as strtod, and
            // two infinities compare equal.
            EXPECT_EQ(a.a_w.w_float, std::strtod(c.number, nullptr));
        }
    }
}

TEST(JsonReaderGrammar, ControlBytesAreSkippedAndNoBreakSpaceDependsOnContext)
{
    Parsed p;
    // Control bytes vanish anywhere, inside strings too; a lone 0xA0 separates tokens; 0xA0
    // continuing a UTF-8 sequence is text.
    kiv::test::parse(std::string("{\"k\x01y\"\xA0:\x02 [1\x1F\x0C, \"a\xC2\xA0" "b\"]}"), p);
    ASSERT_EQ(p.err, 0) << p.error;
    // The key was written with a 0x01 byte between its letters; looking it up as "ky" shows that
    // the byte was dropped before the symbol was made.
    atom v = entry(p.dict(), "ky");
    auto arr = static_cast<t_atomarray*>(v.a_w.w_obj);
    ASSERT_EQ(atomarray_getsize(arr), 2);
    atom s{};
    atomarray_getindex(arr, 1, &s);
    EXPECT_EQ(string_text(s), "a\xC2\xA0" "b");

    // Inside a string, 0xA0 with no UTF-8 lead byte before it is an error, while the same byte
    // after 0xC2 was kept as text above.
    Parsed q;
    kiv::test::parse("[\"a\xA0" "b\"]", q);
    EXPECT_EQ(q.err, -1);
}

// Covers the two ways a text can end. The string-based parse must stop at an embedded NUL, and the
// length-based one at the count it is given.
TEST(JsonReaderGrammar, TextEndsAtNulOrGivenLength)
{
    Parsed p;
    // The length is given explicitly, 3 + 1 + 7 = 11 bytes; without it the string constructor
    // would stop at the NUL and the bytes after it would not be part of the test.
    kiv::test::parse(std::string("[1]\0garbage", 11), p);
    EXPECT_EQ(p.err, 0) << p.error;

    t_jsonreader* r = jsonreader_new();
    atom a{};
    // Must be an array and not a pointer, because sizeof is used below: six characters and the NUL
    // give 7.
    const char text[] = "[1, 2]";
    // A final NUL among the given bytes is not counted; a shorter length cuts the document.
    EXPECT_EQ(jsonreader_parse_len(r, text, sizeof text, &a), 0);
    // The parsed result belongs to the caller and is released apart from the reader. It has to go
    // before the atom is used for another parse.
    freeobject(a.a_w.w_obj);
    // Four bytes leave "[1, ", an array without its end.
    EXPECT_EQ(jsonreader_parse_len(r, text, 4, &a), -1);
    // A null text and a null result atom are both reported as -1.
    EXPECT_EQ(jsonreader_parse(r, nullptr, &a), -1);
    EXPECT_EQ(jsonreader_parse(r, text, nullptr), -1);
    freeobject(r);
}

// The type decides which field is compared: text for strings and dollar-symbols, number for dollar
// atoms, neither for semicolon and comma.
struct StringCase {
    const char* json;
    short type;
    const char* text;  // string text, or the dollar-symbol's name
    t_atom_long number;
};

TEST(JsonReaderStrings, MessageFormsAndPlainStrings)
{
    const StringCase cases[] = {
        {R"(";")", atomtype_semicolon, nullptr, 0},
        {R"(",")", atomtype_comma, nullptr, 0},
        {R"("$1")", atomtype_dollar, nullptr, 1},
        {R"("$9")", atomtype_dollar, nullptr, 9},
        {R"("$10")", atomtype_dollar_symbol, "10", 0},
        {R"("$1x")", atomtype_dollar_symbol, "1x", 0},
        {R"("$1-channel")", atomtype_dollar_symbol, "1-channel", 0},
        {R"("$12")", atomtype_object, "$12", 0},
        {R"("$0")", atomtype_object, "$0", 0},
        {R"("$")", atomtype_object, "$", 0},
        {R"(";;")", atomtype_object, ";;", 0},
        {R"("\u003b")", atomtype_object, ";", 0},
        {R"("\u002c")", atomtype_object, ",", 0},
        {R"("\u00241")", atomtype_object, "$1", 0},
        {R"("")", atomtype_object, "", 0},
    };
    for (const StringCase& c : cases) {
        SCOPED_TRACE(c.json);
        Parsed p;
        kiv::test::parse(std::string("[") + c.json + "]", p);
        ASSERT_EQ(p.err, 0) << p.error;
        const atom a = only_value(p);
        // For semicolon and comma this is the whole check, hence no branch for them below.
        ASSERT_EQ(a.a_type, c.type);
        if (c.type == atomtype_object) {
            EXPECT_EQ(string_text(a), c.text);
        } else if (c.type == atomtype_dollar) {
            EXPECT_EQ(a.a_w.w_long, c.number);
        } else if (c.type == atomtype_dollar_symbol) {
            EXPECT_STREQ(a.a_w.w_sym->name, c.text);
        }
    }
}

// Strings are read in place while their bytes are plain and go on in a buffer from the first
// escape or skipped byte: the two must join without losing or repeating a byte.
TEST(JsonReaderStrings, EscapesAndSkippedBytesBesidePlainRuns)
{
    // Serves as a key that has no escape but is long; the other key is short and has one.
    const std::string long_key(300, 'k');
    struct Case {
        std::string json;
        std::string text;
    } cases[] = {
        {R"(["ab\ncd"])", "ab\ncd"},
        {R"(["\u00e9xyz"])", "\xC3\xA9xyz"},
        {R"(["xyz\u00e9"])", "xyz\xC3\xA9"},
        {R"(["x\"y\\z"])", "x\"y\\z"},
        {"[\"ab\x01" "cd\"]", "abcd"},
        {"[\"caf\xC3\xA0 \xC2\xA0!\"]", "caf\xC3\xA0 \xC2\xA0!"},
        {R"([""])", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        Parsed p;
        kiv::test::parse(c.json, p);
        ASSERT_EQ(p.err, 0) << p.error;
        // Both sides go through hex_bytes so that a lost or doubled byte shows up in the failure
        // message even when it is not printable.
        EXPECT_EQ(hex_bytes(string_text(only_value(p))), hex_bytes(c.text));
    }
    // Keys longer than a short name, plain or with an escape, become the same symbols.
    for (const std::string& key : {long_key, std::string("k\\u006By")}) {
        SCOPED_TRACE(key.substr(0, 10));
        Parsed p;
        kiv::test::parse("{\"" + key + "\":1}", p);
        ASSERT_NE(p.dict(), nullptr) << p.error;
        const std::string name = key == long_key ? long_key : "kky";
        EXPECT_THAT(ordered_keys(p.dict()), ElementsAre(name));
    }
}

// Numbers are read in place and converted from their digits when that is exact, else by a
// full conversion; a skipped byte inside a number moves it to the buffer.
TEST(JsonReaderGrammar, NumbersReadInPlaceMatchFullConversion)
{
    // Integer cases fill i and leave f null; float cases are compared through f alone.
    struct Case {
        std::string json;
        bool integer;
        t_atom_long i;
        const char* f;  // the text strtod is given for the expected float
    } cases[] = {
        {"[1\x01" "2]", true, 12, nullptr},
        {"[-3\x01.5]", false, 0, "-3.5"},
        {"[12\xA0]", true, 12, nullptr},
        {"[123456789012345678]", true, 123456789012345678LL, nullptr},
        {"[-1234567890123456789]", true, -1234567890123456789LL, nullptr},
        {"[999999999999999.5]", false, 0, "999999999999999.5"},
        {"[0.000000000000001]", false, 0, "0.000000000000001"},
        {"[0.1234567890123456789]", false, 0, "0.1234567890123456789"},
        {"[-0.0]", false, 0, "-0.0"},
        {"[12.25e-3]", false, 0, "12.25e-3"},
        {"[7.]", false, 0, "7."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        Parsed p;
        kiv::test::parse(c.json, p);
        ASSERT_EQ(p.err, 0) << p.error;
        const atom a = only_value(p);
        if (c.integer) {
            ASSERT_EQ(a.a_type, atomtype_long);
            EXPECT_EQ(a.a_w.w_long, c.i);
        } else {
            ASSERT_EQ(a.a_type, atomtype_float);
            // The expected value comes from the library at run time. For 999999999999999.5 the
            // digits taken as one whole number, 9999999999999995, are odd and above 2^53, so no
            // double holds them exactly although the value itself fits. Such a case shows whether
            // the digits were converted with a wrong intermediate rounding.
            const double expected = std::strtod(c.f, nullptr);
            // Comparing the bytes demands the identical double. With ordinary equality -0.0 and
            // 0.0 would count as the same, and a lost sign would go unnoticed.
            EXPECT_EQ(std::memcmp(&a.a_w.w_float, &expected, sizeof expected), 0) << a.a_w.w_float;
        }
    }
}

// The special forms apply to values only. As keys, ";" and "$1" keep their full text, dollar sign
// included, and escapes are decoded as in values.
TEST(JsonReaderStrings, KeysAreAlwaysSymbols)
{
    Parsed p;
    kiv::test::parse(R"({";": 1, "$1": 2, "\u00e9": 3})", p);
    ASSERT_EQ(p.err, 0) << p.error;
    EXPECT_THAT(ordered_keys(p.dict()), ElementsAre(";", "$1", "\xC3\xA9"));
}

TEST(JsonReaderStrings, EscapesBecomeUtf8)
{
    const struct {
        const char* json;
        std::string bytes;
    } cases[] = {
        {R"("\u00e9")", "\xC3\xA9"},
        {R"("\u20AC")", "\xE2\x82\xAC"},
        {R"("\u0041\u007a")", "Az"},
        // A surrogate pair is one four-byte sequence; a lone half is U+FFFD.
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {R"("\ud83d")", "\xEF\xBF\xBD"},
        {R"("\ude00x")", "\xEF\xBF\xBDx"},
        {R"("\ud83dx")", "\xEF\xBF\xBDx"},
        {R"("\ud83d\ud83d\ude00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {R"("\ud83d\n")", "\xEF\xBF\xBD\n"},
        // A NUL would cut the text.
        {R"("a\u0000b")", "a\xEF\xBF\xBD" "b"},
        {R"("\b\f\n\r\t\"\\\/")", "\b\f\n\r\t\"\\/"},
        {"\"a\x0c" "b\"", "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        Parsed p;
        kiv::test::parse(std::string("[") + c.json + "]", p);
        ASSERT_EQ(p.err, 0) << p.error;
        EXPECT_EQ(hex_bytes(string_text(only_value(p))), hex_bytes(c.bytes));
    }
}

TEST(JsonReaderStrings, BadEscapesFail)
{
    for (const char* text : {R"(["\x"])", R"(["\u12"])", R"(["\u12g4"])", R"(["\U0041"])"}) {
        Parsed p;
        kiv::test::parse(text, p);
        EXPECT_EQ(p.err, -1) << text;
        // Either message is accepted since the stage that fails depends on the escape: a bad
        // letter fails in the string, a bad hex digit in the unicode escape.
        EXPECT_THAT(p.error, ::testing::AnyOf(StartsWith("parsing string"), StartsWith("parsing unicode escape")))
            << text;
    }
}

// The message is compared in full, so a change to its wording, position or excerpt shows up here.
struct ErrorCase {
    std::string text;
    std::string message;
};

// The reported char is one more than the bytes read on the line, the failing byte included: in
// {"a":1,} the last brace is byte 8 and the message says 9, while an empty text says 1. The
// excerpt ends with the failing byte and shows a run of white space as one space.
TEST(JsonReaderErrors, TextsWithLineAndChar)
{
    const ErrorCase cases[] = {
        {R"({"a":1,})", "key expected, possible extra comma or missing '}': line=1, char=9, text='...{\"a\":1,}'"},
        {"{\"a\":\"x\ty\"}", "parsing string, possible missing quote: line=1, char=9, text='...{\"a\":\"x '"},
        {"{\"a\tb\":1}", "parsing key, possible missing quote: line=1, char=5, text='...{\"a '"},
        {"[1}", "'}' character unexpected: line=1, char=4, text='...[1}'"},
        {"[1a", "syntax error in array: line=1, char=4, text='...[1a'"},
        {"[1 a", "syntax error in array: line=1, char=5, text='...[1 a'"},
        {"{}{}", "syntax error in done: line=1, char=4, text='...{}{'"},
        {"5", "parsing object, possible missing initial '{' character: line=1, char=2, text='...5'"},
        {"\"x\"", "parsing object, possible missing initial '{' character: line=1, char=2, text='...\"'"},
        {"", "parsing object, possible missing initial '{' character: line=1, char=1, text='...'"},
        // A number cut short by the end of the text, and a number ended by a bad byte.
        {R"({"a":1)", "parsing number: line=1, char=7, text='...{\"a\":1'"},
        {R"({"a":1])", "']' character unexpected: line=1, char=8, text='...{\"a\":1]'"},
        {R"({"a":1 )", "',' or '}' character expected after value for key 'a': line=1, char=8, text='...{\"a\":1 '"},
        {R"({"a":1 ])", "',' or '}' character expected after value for key 'a': line=1, char=9, text='...{\"a\":1 ]'"},
        {R"([1 })", "',' or ']' character expected in array: line=1, char=5, text='...[1 }'"},
        {R"({"a" 1})", "':' character expected after key: line=1, char=7, text='...{\"a\" 1'"},
        {R"({"a":})", "value expected for key 'a': line=1, char=7, text='...{\"a\":}'"},
        {R"([1,])", "value expected in array, possible extra comma or missing ']': line=1, char=5, text='...[1,]'"},
        {R"({"a":tx})", "parsing boolean: line=1, char=8, text='...{\"a\":tx'"},
        {R"({"a":nx})", "parsing null: line=1, char=8, text='...{\"a\":nx'"},
        {R"({"a":"\q"})", "parsing string, possible missing quote: line=1, char=9, text='...{\"a\":\"\\q'"},
        {R"({"a":"\u12x"})", "parsing unicode escape: line=1, char=12, text='...{\"a\":\"\\u12x'"},
        {R"({"a":1,"b":[1,{"c":-}]})", "syntax error in value for key 'c': line=1, char=22, text='...{\"a\":1,\"b\":[1,{\"c\":-}'"},
        {"{]", "parsing object: line=1, char=3, text='...{]'"},
        {"[:", "parsing array: line=1, char=3, text='...[:'"},
        // Line counting: a CR LF pair is one line break; the column restarts after it.
        {"{\r\n\"a\":\n\n  }", "value expected for key 'a': line=4, char=4, text='...{ \"a\": }'"},
        {"{\r\r\"a\"\n\n}", "':' character expected after key: line=5, char=2, text='...{ \"a\" }'"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.text);
        Parsed p;
        kiv::test::parse(c.text, p);
        EXPECT_EQ(p.err, -1);
        EXPECT_EQ(p.error, c.message);
    }
}

// Line and column of errors met after long runs of white space, with CR LF pairs on and
// across sixteen-byte boundaries and texts far longer than one block.
TEST(JsonReaderErrors, LineAndCharAfterLongWhiteSpaceRuns)
{
    std::string many = "{";
    for (int k = 0; k < 300; ++k)
        many += "\r\n\t\t";
    many += "\"a\" 1}";
    std::string mixed = "{";
    for (int k = 0; k < 100; ++k)
        mixed += k % 3 ? "\n   " : "\r\r ";
    mixed += "\"a\":[1,\n2,\r\n 3 x]}";
    const ErrorCase cases[] = {
        // CR at 15 and LF at 16, then CR LF at 31-32 and one more LF.
        {"[" + std::string(14, ' ') + "\r\n" + std::string(14, '\t') + "\r\n\n  x",
         "parsing array: line=4, char=4, text='...[ x'"},
        {many, "':' character expected after key: line=301, char=8, text='... \"a\" 1'"},
        // 100 runs, 34 of them with two CRs: line 135 at the array, two more inside it.
        {mixed, "syntax error in array: line=137, char=5, text='... \"a\":[1, 2, 3 x'"},
        // A line feed inside a string is counted before the string fails.
        {"{\"a\":\"xy\nz\"}", "parsing string, possible missing quote: line=2, char=1, text='...{\"a\":\"xy '"},
    };
    for (const ErrorCase& c : cases) {
        // Only the start of the text goes into the trace, as some cases are hundreds of bytes
        // long.
        SCOPED_TRACE(c.text.substr(0, 40));
        Parsed p;
        kiv::test::parse(c.text, p);
        EXPECT_EQ(p.err, -1);
        EXPECT_EQ(p.error, c.message);
    }
}

TEST(JsonReaderErrors, ExcerptIsBoundedAndMessageCut)
{
    // The prefix has 109 bytes and contains no white space, so the excerpt can be cut straight
    // from it without any merging of blanks.
    const std::string prefix = "{\"" + std::string(100, 'k') + "\":[1,2,";
    Parsed p;
    kiv::test::parse(prefix + "]", p);
    ASSERT_EQ(p.err, -1);
    // 64 bytes before the failing byte and the byte itself.
    const std::string expected_excerpt = (prefix + "]").substr(prefix.size() - 64);
    // The closing bracket is byte 110, and the reported char is one higher, 111, which is the
    // prefix size plus 2.
    EXPECT_EQ(p.error, "value expected in array, possible extra comma or missing ']': line=1, char=" +
                           std::to_string(prefix.size() + 2) + ", text='..." + expected_excerpt + "'");

    Parsed q;
    const std::string long_key(300, 'z');
    kiv::test::parse("{\"" + long_key + "\":}", q);
    // A 256-byte buffer leaves 255 characters beside the NUL. The key alone has 300, so the cut
    // falls inside it and neither position nor excerpt appears.
    EXPECT_EQ(q.error.size(), 255u);
    EXPECT_THAT(q.error, StartsWith("value expected for key 'zzz"));
}

// One reader is used for a failing text and then for a good one. The second parse must clear the
// recorded error, or the old message would be reported after a success.
TEST(JsonReaderErrors, SuccessReportsNoneAndReaderIsReusable)
{
    t_jsonreader* r = jsonreader_new();
    ASSERT_NE(r, nullptr);
    atom a{};
    char buf[256];
    const char bad[] = "[1,";
    EXPECT_EQ(jsonreader_parse(r, bad, &a), -1);
    jsonreader_errorstring(r, bad, buf);
    EXPECT_STREQ(buf, "value expected in array, possible extra comma or missing ']': line=1, char=4, text='...[1,'");
    const char good[] = "{\"a\": [1, {\"b\": null}]}";
    ASSERT_EQ(jsonreader_parse(r, good, &a), 0);
    jsonreader_errorstring(r, good, buf);
    EXPECT_STREQ(buf, "error: none");
    // Result and reader are separate objects, each released by the caller.
    freeobject(a.a_w.w_obj);
    freeobject(r);
}

// The texts fail at different moments: deep inside open containers, after a repeated key has
// replaced its value, and after the top object is already complete. In the last case, as with
// "{}{}", the finished object has to be released too, although nothing in it was wrong.
TEST(JsonReaderErrors, FailedParsesLeaveNothingBehind)
{
    // Only the difference counts, so dictionaries still held by other tests do not disturb the
    // result.
    const long long before = kiv::test::dictionaries_alive();
    ASSERT_GE(before, 0);
    for (const char* text : {
             R"({"a": {"b": {"c": [1, "s", {"d": 2}], "e": "x")",
             R"({"a": {"b": {"c": [1, "s", {"d": 2}], "e": "x"}}}})",
             R"([{"a": "x"}, {"b": [{"c": {}}]}, ])",
             R"({"a": "x", "a": "y", "b": ["z", )",
             "{}{}",
             R"({"k": "\ud83d)",
         }) {
        // Declared inside the loop so that it is destroyed before the final count.
        Parsed p;
        kiv::test::parse(text, p);
        EXPECT_EQ(p.err, -1) << text;
    }
    EXPECT_EQ(kiv::test::dictionaries_alive(), before);
}

// The limit itself is allowed and one level more is not. The failing bracket is byte limit + 1, so
// the reported char is limit + 2.
TEST(JsonReaderErrors, NestingIsBounded)
{
    const size_t limit = kiv::json::kMaxNesting;
    Parsed p;
    kiv::test::parse(std::string(limit, '[') + std::string(limit, ']'), p);
    EXPECT_EQ(p.err, 0) << p.error;

    Parsed q;
    kiv::test::parse(std::string(limit + 1, '[') + std::string(limit + 1, ']'), q);
    EXPECT_EQ(q.err, -1);
    EXPECT_THAT(q.error, StartsWith("nested too deeply (more than " + std::to_string(limit) +
                                    " levels): line=1, char=" + std::to_string(limit + 2)));

    std::string objects;
    // Running up to and including the limit opens one object too many. None is closed, so the
    // depth has to be reported on the way in, before the end of the text is noticed.
    for (size_t k = 0; k <= limit; ++k)
        objects += "{\"k\":";
    Parsed r;
    kiv::test::parse(objects, r);
    EXPECT_THAT(r.error, StartsWith("nested too deeply (more than " + std::to_string(limit) + " levels)"));
}

// A document of at least 250,000 bytes: the first object holds `nested` levels of objects,
// then an object with `keys` members, padded with spaces.
std::string large_document(int nested, int keys)
{
    std::string doc = "{\"first\":";
    for (int k = 0; k < nested; ++k)
        doc += "{\"n\":";
    doc += "1";
    doc += std::string(static_cast<size_t>(nested), '}');
    doc += ",\"second\":{";
    // The comma goes in front of each member but the first, giving "k0":0,"k1":1 and so on.
    for (int k = 0; k < keys; ++k)
        doc += (k ? ",\"k" : "\"k") + std::to_string(k) + "\":" + std::to_string(k);
    doc += "}";
    // The padding stands before the last brace, inside the top object, and by itself brings the
    // text over the size at which tables are pre-sized.
    doc += std::string(300000, ' ');
    doc += "}";
    return doc;
}

TEST(JsonReaderPresizing, LargeDocumentsSizeTablesByMemberCount)
{
    Parsed p;
    kiv::test::parse(large_document(1, 600), p);
    ASSERT_EQ(p.err, 0) << p.error;
    auto second = static_cast<t_dictionary*>(entry(p.dict(), "second").a_w.w_obj);
    // The same 600 members end up in 113 slots when pre-sized and in 59 when not, as the two later
    // parts of this test show. The slot count is what reveals whether pre-sizing took place.
    EXPECT_EQ(kiv::data::dictionary_slotcount(second), 113);
    EXPECT_EQ(dictionary_getentrycount(second), 600);
    // The top object counts 602 colons at its own level (':' of nested members do not count).
    EXPECT_EQ(kiv::data::dictionary_slotcount(p.dict()), 59);

    // Nesting deeper than ten levels in an object scanned earlier stops all later pre-sizing.
    Parsed q;
    // Eleven levels is the first depth beyond ten. The contents of "second" are unchanged, so the
    // lower slot count can come only from the nesting in "first".
    kiv::test::parse(large_document(11, 600), q);
    ASSERT_EQ(q.err, 0) << q.error;
    second = static_cast<t_dictionary*>(entry(q.dict(), "second").a_w.w_obj);
    EXPECT_EQ(kiv::data::dictionary_slotcount(second), 59);

    // Short texts are never pre-sized.
    std::string small = large_document(1, 600);
    // The erased range starts 300001 bytes from the end, at the first padding space, and leaves
    // the closing brace in place. What remains is the same document in a few thousand bytes.
    small.erase(small.size() - 300001, 300000);
    Parsed r;
    kiv::test::parse(small, r);
    ASSERT_EQ(r.err, 0) << r.error;
    second = static_cast<t_dictionary*>(entry(r.dict(), "second").a_w.w_obj);
    EXPECT_EQ(kiv::data::dictionary_slotcount(second), 59);
}

// The result points just past the matching brace. In {"a": "}"} the brace in quotes is ignored and
// the end is at byte 10. An escaped quote does not end a string, but the quote after an escaped
// backslash does. The text must begin with the brace itself: a leading space gives null.
TEST(JsonSkipObject, CountsBracesOutsideStrings)
{
    const struct {
        const char* text;
        long end;  // bytes up to the end of the object, -1 for null
    } cases[] = {
        {R"({"a": "}"} {"b": 1})", 10},
        {R"({"a": {"b": "\"}"}}, rest)", 19},
        {R"({"a": "\\"}x)", 11},
        {"{}", 2},
        {R"({"a": {})", -1},
        {R"({"a": "})", -1},
        {" {}", -1},
        {"", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const char* end = json_skipobject(c.text);
        if (c.end < 0)
            EXPECT_EQ(end, nullptr);
        else
            EXPECT_EQ(end, c.text + c.end);
    }
    EXPECT_EQ(json_skipobject(nullptr), nullptr);
}

// An array is valid JSON but no dictionary, so the result is null just as for a broken text.
TEST(JsonDictionaryEntryPoints, FromJsonTakesOnlyObjects)
{
    t_dictionary* d = dictionary_fromjson(R"({"a": [1, 2]})");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(dictionary_entryisatomarray(d, gensym("a")), 1);
    freeobject(d);
    // Counted after the first dictionary is gone. The refused array contains an object, so the
    // final count shows that a result which parsed well and was then turned down is released with
    // its contents.
    const long long before = kiv::test::dictionaries_alive();
    EXPECT_EQ(dictionary_fromjson("[{\"a\": 1}]"), nullptr);
    EXPECT_EQ(dictionary_fromjson("{\"a\": "), nullptr);
    EXPECT_EQ(dictionary_fromjson(nullptr), nullptr);
    EXPECT_EQ(kiv::test::dictionaries_alive(), before);
}

// The caller's dictionary keeps its identity and its locking of 1 while its entries are replaced.
// Parsed dictionaries have locking 0, so that setting must not come across with the new contents.
TEST(JsonDictionaryEntryPoints, DeserializeBlobReplacesContentsKeepingLocking)
{
    t_dictionary* d = dictionary_new();
    dictionary_appendlong(d, gensym("old"), 1);
    ASSERT_EQ(d->locking.load(), 1);
    const char text[] = R"({"new": "v", "n": 2})";
    EXPECT_EQ(dictionary_deserializeblob(d, 0, text), 0);
    EXPECT_EQ(dictionary_hasentry(d, gensym("old")), 0);
    EXPECT_THAT(ordered_keys(d), ElementsAre("new", "n"));
    EXPECT_EQ(d->locking.load(), 1);

    // Anything but an object leaves the dictionary as it was.
    EXPECT_EQ(dictionary_deserializeblob(d, 0, "[1, 2]"), 0);
    // An array returns 0 as well, so the return value alone does not tell whether the contents
    // were replaced; only a text that fails to parse gives -1.
    EXPECT_THAT(ordered_keys(d), ElementsAre("new", "n"));
    EXPECT_EQ(dictionary_deserializeblob(d, 0, "{\"x\": "), -1);
    EXPECT_THAT(ordered_keys(d), ElementsAre("new", "n"));
    freeobject(d);
}

// Uses the reader as other code can, knowing just the names of the class and its method and
// calling no jsonreader function directly.
TEST(JsonReaderClass, MadeAndDrivenByName)
{
    symbol* nobox = gensym("nobox");
    void* r = object_new_imp(nobox, gensym("jsonreader"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    atom a{};
    const char text[] = "{\"a\": 1}";
    // The method call returns a pointer-sized value, and the cast turns it back into the integer
    // error code.
    const auto err = reinterpret_cast<t_atom_long>(object_method(r, gensym("parse"), text, &a));
    EXPECT_EQ(err, 0);
    // Asking for the class name identifies the result before anything casts it to a dictionary.
    EXPECT_EQ(object_classname(a.a_w.w_obj), gensym("dictionary"));
    freeobject(a.a_w.w_obj);
    freeobject(r);
}

}  // namespace
