/*
 * Checks how atoms are turned into text, and the small text helpers around that: quoting,
 * escaping, trimming of printed floats and bounded copying. Most tests run a table of inputs
 * against exact output, because the written form has to read back as the same atoms. Several
 * helpers return a pointer to a buffer of their own or to their argument, so the tests compare
 * addresses as well as text. Others edit the text in place and rely on the caller for room.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kernel/objects/object_test_support.h"
#include "kiv/binbuf.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "text/formatter.h"
#include "kernel/symbols/test_lexer_support.h"

namespace {

using kiv::test::F;
using kiv::test::L;
using kiv::test::S;
using kiv::test::T;
using kiv::test::Y;

// atom_gettext into a new block; the text, or "<error N>".
std::string gettext(const std::vector<atom>& atoms, long flags, long precision = -1)
{
    // A size of 0 with a null pointer asks for a new block, which the caller must free; a
    // precision of -1 leaves the number of decimals to the flags.
    long size = 0;
    char* text = nullptr;
    t_kiv_err err = atom_gettext_precision(static_cast<long>(atoms.size()), atoms.data(), &size, &text,
                                           flags, precision);
    if (err)
        return "<error " + std::to_string(err) + ">";
    std::string out(text);
    EXPECT_EQ(size, static_cast<long>(out.size() + 1));
    EXPECT_EQ(sysmem_ptrsize(text), out.size() + 1);
    sysmem_freeptr(text);
    return out;
}

TEST(Formatter, GettextWritesAtomsByTheQuotingEscapingAndFloatRules)
{
    // Flags can override each other. With both precision flags set the 12 decimals win, and
    // quoting of numeric text still applies under the bare flag. A comma is attached to the atom
    // before it, but a semicolon gets a space on both sides. With line joining, no space follows a
    // symbol that ends in a line break. Large floats differ by sign: 2e16 is written with an
    // exponent, -2e16 in full.
    const struct {
        std::vector<atom> atoms;
        long flags;
        const char* text;
    } cases[] = {
        {{L(3), F(0.5), S("a b")}, 0, "3 0.5 \"a b\""},
        {{L(3), F(0.5), S("a b")}, ATOM_GETTEXT_COMMA_SEP, "3, 0.5, \"a b\""},
        {{F(1.0), F(0.25), F(-3.5)}, 0, "1. 0.25 -3.5"},
        {{F(1.0)}, ATOM_GETTEXT_KEEP_ZEROS, "1.000000"},
        {{F(1.25)}, ATOM_GETTEXT_PRECISION_2, "1.25"},
        {{F(1.0 / 3)}, ATOM_GETTEXT_PRECISION_12 | ATOM_GETTEXT_PRECISION_2, "0.333333333333"},
        {{F(2e16), F(1e20), F(-2e16)}, 0, "2.000000e+16 1.000000e+20 -20000000000000000."},
        {{S("x;y")}, 0, "x\\;y"},
        {{S("x;y")}, ATOM_GETTEXT_QUOTE_ALL, "\"x;y\""},
        {{S("a\"b\\c,$")}, 0, "a\\\"b\\\\c\\,\\$"},
        {{S("a\"b\\c,$")}, ATOM_GETTEXT_QUOTE_ALL, "\"a\\\"b\\\\c,$\""},
        {{S("a\"b\\c,$ d")}, ATOM_GETTEXT_BARE, "a\"b\\c,$ d"},
        {{S("a\"b c")}, ATOM_GETTEXT_NO_ESCAPE, "\"a\"b c\""},
        {{S("")}, 0, ""},
        {{S("")}, ATOM_GETTEXT_QUOTE_NUMERIC, "\"\""},
        {{S("12"), S("inf"), S("1x")}, ATOM_GETTEXT_QUOTE_NUMERIC, "\"12\" \"inf\" 1x"},
        {{S("12")}, ATOM_GETTEXT_BARE | ATOM_GETTEXT_QUOTE_NUMERIC, "\"12\""},
        {{S("\"ab\"")}, ATOM_GETTEXT_NO_ESCAPE | ATOM_GETTEXT_QUOTE_NUMERIC, "\\\"ab\\\""},
        {{S("a"), T(atomtype_comma), S("b")}, 0, "a, b"},
        {{S("a"), T(atomtype_semicolon), S("b")}, 0, "a ; b"},
        {{T(atomtype_dollar, 3), Y("1-x"), Y("1 x")}, 0, "$3 $1-x \"$1 x\""},
        {{S("a\n"), S("b"), S("\r"), S("c")}, ATOM_GETTEXT_LINE_JOIN, "a\nb\rc"},
        {{S("a\n"), S("b")}, 0, "a\n b"},
        {{T(atomtype_gimme), T(atomtype_symbol, 0)}, 0, "<unknown> <unknown>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gettext(c.atoms, c.flags), c.text) << "flags " << c.flags << ": " << kiv::test::describe(c.atoms);
}

TEST(Formatter, GettextPrecisionIsBounded)
{
    EXPECT_EQ(gettext({F(1.23456)}, 0, 3), "1.235");
    EXPECT_EQ(gettext({F(0.5)}, 0, 0), "0");  // no point: left as printed
    const std::string wide = gettext({F(0.1)}, ATOM_GETTEXT_KEEP_ZEROS, 100000);
    // The precision is held to 256, so the text is "0." and 256 digits; the flag that keeps zeros
    // stops the tail from being trimmed away.
    EXPECT_EQ(wide.size(), 2u + 256u);
}

TEST(Formatter, GettextIntoTheCallersBufferAndErrors)
{
    std::vector<atom> hello = {S("hello")};
    char buf[4] = "xxx";
    char* text = buf;
    // A buffer passed in is used as it is: size gives its whole length, so 4 leaves room for three
    // characters and the terminator. Longer text is cut without an error.
    long size = sizeof buf;
    EXPECT_EQ(atom_gettext(1, hello.data(), &size, &text, 0), 0);
    EXPECT_STREQ(buf, "hel");
    EXPECT_EQ(text, buf);
    EXPECT_EQ(size, 4);

    EXPECT_EQ(atom_gettext(0, hello.data(), &size, &text, 0), 0);
    EXPECT_STREQ(buf, "");

    text = nullptr;
    size = 0;
    EXPECT_EQ(atom_gettext(0, hello.data(), &size, &text, 0), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    // With no atoms a block is still made and must be freed, but the size is reported as 0 and not
    // as 1 for the terminator.
    EXPECT_EQ(size, 0);
    sysmem_freeptr(text);

    text = nullptr;
    EXPECT_EQ(atom_gettext(-1, hello.data(), &size, &text, 0), KIV_ERR_GENERIC);
    EXPECT_EQ(atom_gettext(1, nullptr, &size, &text, 0), KIV_ERR_GENERIC);
    EXPECT_EQ(atom_gettext(1, hello.data(), nullptr, &text, 0), KIV_ERR_INVALID_PTR);
    // None of the failing calls has handed out a block, so there is nothing to free.
    EXPECT_EQ(text, nullptr);
}

TEST(Formatter, ObjectsWriteTheirValueTextOrClassName)
{
    t_string* str = string_new("hello world");
    binbuf* b = binbuf_new();
    ASSERT_TRUE(str && b);
    struct {
        object header;
    } fake{};  // no magic: not an object
    atom atoms[3];
    atom_setobj(&atoms[0], str);
    atom_setobj(&atoms[1], b);
    atom_setobj(&atoms[2], &fake);
    // The string object writes its contents and the binbuf its class name; the zeroed header is
    // recognised as no object and gets a placeholder.
    EXPECT_EQ(gettext({atoms, atoms + 3}, 0), "hello world binbuf <nogood_object>");
    object_free(str);
    freeobject(b);
}

TEST(Formatter, DisplayForms)
{
    // The three functions disagree on purpose-built cases: 0.5 is 0.50 in atom_string, 0.500000 in
    // appendatom and a question mark in attostr. appendatom adds a space after what it writes, and
    // separators add nothing at all.
    const struct {
        atom a;
        const char* shown;    // atom_string
        const char* appended; // appendatom
        const char* attostr;
    } cases[] = {
        {T(atomtype_none), "(end)", "", "(end)"},
        {L(-5), "-5", "-5 ", "-5"},
        {F(0.5), "0.50", "0.500000 ", "?"},
        {S("a b"), "a b", "a b ", "a b"},
        {T(atomtype_object, 0), "NULL", " ", ""},
        {T(atomtype_semicolon), ";", "", ";"},
        {T(atomtype_comma), ",", "", ","},
        {T(atomtype_dollar, 3), "$3", "$3 ", "$3"},
        {Y("1-x"), "$1-x", "$1-x ", "$1-x"},
        {T(atomtype_gimme), "?", "", "?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_STREQ(atom_string(&c.a), c.shown);
        char buf[64] = "";
        appendatom(&c.a, buf);
        EXPECT_STREQ(buf, c.appended);
        EXPECT_STREQ(attostr(c.a.a_type, &c.a.a_w), c.attostr);
    }
    std::vector<atom> list = {L(1), F(0.5), S("a"), T(atomtype_semicolon), T(atomtype_dollar, 2)};
    char buf[128];
    atoms_totext(buf, static_cast<short>(list.size()), list.data());
    // The semicolon adds nothing, and the space that would follow the last atom is gone.
    EXPECT_STREQ(buf, "1 0.500000 a $2");
}

TEST(Formatter, AppendatomBoundedCutsLongNames)
{
    const std::string name(5000, 'n');
    atom a = S(name);
    char buf[100] = "ab ";
    // The size is that of the whole buffer, not of the room left: the 3 characters already there
    // and 96 of the name fill 99, plus the terminator.
    kiv::text::appendatom_bounded(&a, buf, sizeof buf);
    EXPECT_EQ(std::strlen(buf), 99u);
    EXPECT_EQ(std::string(buf, 4), "ab n");
}

TEST(Formatter, AtomStringBuffersBelongToTheirThread)
{
    atom mine = S("main thread");
    // The pointer is kept without copying the text, so a buffer shared between threads would show
    // the other thread's numbers after the join.
    const char* shown = atom_string(&mine);
    std::thread other([] {
        for (int i = 0; i < 1000; ++i) {
            atom a = L(i);
            atom_string(&a);
            attostr(a.a_type, &a.a_w);
        }
    });
    other.join();
    EXPECT_STREQ(shown, "main thread");
}

TEST(Formatter, TextIsNumeric)
{
    // The whole text must be used up by the number: leading blanks are accepted, trailing ones are
    // not. Empty text counts as numeric, which is why the flag for numeric text also quotes the
    // empty symbol.
    const struct {
        const char* text;
        short numeric;
    } cases[] = {
        {"12", 1}, {"-1.5", 1}, {"", 1}, {"inf", 1}, {"nan", 1}, {"1e5", 1}, {" 12", 1},
        {"abc", 0}, {"12a", 0}, {"12 ", 0}, {"-", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text_is_numeric(c.text), c.numeric) << "«" << c.text << "»";
    EXPECT_EQ(text_is_numeric(nullptr), 0);
}

TEST(Formatter, QuotestringAndMayquote)
{
    char ab_space[] = "a b";
    char quoted[] = "\"ab\"";
    char plain[] = "ab";
    char empty[] = "";
    char tab[] = "a\tb";
    EXPECT_STREQ(quotestring(ab_space), "\"a b\"");
    // When nothing needs quoting the argument itself comes back, so the result may be the caller's
    // memory and must not be taken for a copy.
    EXPECT_EQ(quotestring(quoted), quoted);
    EXPECT_EQ(quotestring(plain), plain);
    EXPECT_EQ(quotestring(empty), empty);
    EXPECT_STREQ(quotestring(tab), "\"a\tb\"");
    char* again = quotestring(ab_space);
    EXPECT_EQ(quotestring(again), again);  // its own buffer comes back unchanged

    std::string late(3000, 'x');
    late[2500] = ' ';
    // The blank at 2500 lies beyond the part that is looked at, so the text comes back unquoted
    // and uncut.
    EXPECT_EQ(quotestring(late.data()), late.data());
    std::string early(3000, 'x');
    early[100] = ' ';
    const std::string cut = quotestring(early.data());
    // Quoted text is limited to 2047 characters: 2045 of the text and the two quotes.
    EXPECT_EQ(cut, "\"" + early.substr(0, 2045) + "\"");

    EXPECT_STREQ(mayquote(ab_space), "\"a b\"");
    char one_quote[] = "\"";
    EXPECT_EQ(mayquote(one_quote), one_quote);
    std::string huge(40000, 'y');
    huge[10] = ' ';
    const std::string mq = mayquote(huge.data());
    // mayquote has a larger limit, and the closing quote survives the cut: 32765 characters and
    // two quotes.
    EXPECT_EQ(mq.size(), 32767u);
    EXPECT_EQ(mq.front(), '"');
    EXPECT_EQ(mq.back(), '"');
}

TEST(Formatter, MayquoteQuotesWhatQuotestringQuotes)
{
    // Any white character would split the text when read back unquoted.
    for (const char* text : {"a b", "a\tb", "a\nb", "a\rb", "a\vb", "a\fb", "ab", "", "\"a b\""}) {
        std::string a = text, b = text;
        EXPECT_EQ(std::string(mayquote(a.data())), std::string(quotestring(b.data()))) << "«" << text << "»";
    }
}

TEST(Formatter, QuotestringCopy)
{
    // With nested set, text with a blank gets escaped quotes inside plain ones, while ab gets just
    // the plain pair. The last argument escapes quotes the text already has. Unlike quotestring,
    // this copy puts a second pair around text that is already quoted if it holds a blank.
    const struct {
        const char* src;
        char nested;
        long escape_outer;
        const char* dst;
    } cases[] = {
        {"a b", 0, 0, "\"a b\""},
        {"a b", 1, 0, "\"\\\"a b\\\"\""},
        {"ab", 1, 0, "\"ab\""},
        {"ab", 0, 0, "ab"},
        {"\"ab\"", 0, 1, "\\\"ab\\\""},
        {"\"a b\"", 0, 0, "\"\"a b\"\""},
    };
    for (const auto& c : cases) {
        char dst[64];
        quotestring_copy(c.src, dst, c.nested, c.escape_outer);
        EXPECT_STREQ(dst, c.dst) << c.src;
    }
}

TEST(Formatter, RequoteAndSlashFlags)
{
    // Going from escaped to quoted text, a backslash before a comma is dropped because quotes
    // protect it, but one before a quote or another backslash has to stay.
    const struct {
        const char* text;
        const char* requoted;
    } requotes[] = {
        {"-12.5", "\"-12.5\""},
        {"12", "\"12\""},
        {"a\\,b c", "\"a,b c\""},
        {"a\\\"b c\\\\", "\"a\\\"b c\\\\\""},
        {"abc", "abc"},
        {"1.2.3", "1.2.3"},
        {"-", "-"},
        {"", ""},
    };
    // requote works in place and may lengthen the text by two quotes without being told the size,
    // so the buffer must have the full atom text size.
    std::vector<char> buf(formatter_atom_text_size);
    for (const auto& c : requotes) {
        std::strcpy(buf.data(), c.text);
        requote(buf.data());
        EXPECT_STREQ(buf.data(), c.requoted) << c.text;
    }
    std::string spaced(32767, 'z');
    spaced[5] = ' ';
    std::strcpy(buf.data(), spaced.c_str());
    requote(buf.data());
    // Two more quotes would make 32769, so the end of the text is given up to keep the closing
    // quote as the last character.
    EXPECT_EQ(std::strlen(buf.data()), 32767u);
    EXPECT_EQ(buf[32766], '"');

    // A result of 0 means nothing needed escaping and leaves the buffer empty, so the caller has
    // to use the name itself. Flag 0x01 leaves commas alone, and 0x03 leaves semicolons alone as
    // well. $2 is escaped but $0 is not.
    const struct {
        const char* name;
        long flags;
        short result;
        const char* escaped;
    } slashes[] = {
        {"$2", 0, 1, "\\$2"},
        {"$0", 0, 0, ""},
        {"abc", 0, 0, ""},
        {"a,b;c\"d\\", 0, 1, "a\\,b\\;c\\\"d\\\\"},
        {"a,b;c", 0x01, 1, "a,b\\;c"},
        {"a,b;c", 0x03, 0, ""},
    };
    for (const auto& c : slashes) {
        EXPECT_EQ(slash_flags(buf.data(), c.name, c.flags), c.result) << c.name;
        EXPECT_STREQ(buf.data(), c.escaped) << c.name;
    }
    const std::string commas(40000, ',');
    EXPECT_EQ(slash_flags(buf.data(), commas.c_str(), 0), 1);
    // 16383 escaped commas take 32766 bytes; the one byte still free cannot hold another pair and
    // stays unused.
    EXPECT_EQ(std::strlen(buf.data()), 32766u);
    const std::string dollar = "$1" + std::string(40000, 'd');
    EXPECT_EQ(slash_flags(buf.data(), dollar.c_str(), 0), 1);
    EXPECT_EQ(std::strlen(buf.data()), 32767u);
}

TEST(Formatter, EatzerosCleansPrintedFloats)
{
    // The integer part is passed separately because rounding can carry into it: 12.99999 becomes
    // 13. and -12.99999 becomes -13. A run of zeros cuts off the noise behind it, so 12.34001
    // gives 12.34, but the single zero in 12.34501 does not. The point stays, so that the text
    // still reads as a float.
    const struct {
        const char* printed;
        long intpart;
        const char* cleaned;
    } cases[] = {
        {"2.500000", 2, "2.5"},        {"2.000000", 2, "2."},         {"-5.000000", -5, "-5."},
        {"0.999999", 0, "0.999999"},   {"1.999990", 1, "1.99999"},    {"12.39999", 12, "12.4"},
        {"12.99999", 12, "13."},       {"-12.99999", -12, "-13."},    {"12.3999", 12, "12.3999"},
        {"12.30051", 12, "12.3"},      {"12.00051", 12, "12."},       {"123.44998", 123, "123.45"},
        {"12.34001", 12, "12.34"},     {"12.34501", 12, "12.34501"},  {"100", 100, "100"},
        {"12.300010", 12, "12.3"},
    };
    for (const auto& c : cases) {
        char buf[64];
        std::strcpy(buf, c.printed);
        eatzeros(buf, c.intpart);
        EXPECT_STREQ(buf, c.cleaned) << c.printed;
    }
}

TEST(Formatter, ZeroTerminatingPrintAndCopy)
{
    char buf[8] = "xxxxxxx";
    // A size of 0 returns 0 and writes nothing; otherwise the result is the full length wanted, 5
    // for hello, even when the buffer cut it to 3.
    EXPECT_EQ(snprintf_zero(buf, 0, "%s", "hello"), 0);
    EXPECT_STREQ(buf, "xxxxxxx");
    EXPECT_EQ(snprintf_zero(buf, 4, "%s", "hello"), 5);
    EXPECT_STREQ(buf, "hel");
    EXPECT_EQ(snprintf_zero(buf, 8, "%d", 42), 2);
    EXPECT_STREQ(buf, "42");

    // The size includes the terminator, so 3 copies two characters.
    EXPECT_EQ(strncpy_zero(buf, "hello", 3), buf);
    EXPECT_STREQ(buf, "he");
    EXPECT_EQ(strncpy_zero(buf, nullptr, 3), nullptr);
    EXPECT_EQ(strncpy_zero(nullptr, "a", 3), nullptr);
    EXPECT_EQ(strncpy_zero(buf, "a", 0), nullptr);
    // The refused calls above must leave the earlier text untouched.
    EXPECT_STREQ(buf, "he");
}

}  // namespace
