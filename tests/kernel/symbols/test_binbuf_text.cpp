/*
 * Checks both directions between text and atoms. Each test fills a binbuf from text or from atoms,
 * then compares its atoms, described as a string, or the text it writes; a round trip runs one
 * helper after the other. The base fixture owns the binbufs and frees them when the test ends,
 * while handles are freed where they are made. One test switches a lexer setting that outlives its
 * binbufs and has to put it back.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "kernel/symbols/test_binbuf_support.h"
#include "text/charset.h"

namespace {

using kiv::test::atoms_of;
using kiv::test::describe;
using kiv::test::F;
using kiv::test::L;
using kiv::test::S;
using kiv::test::T;
using kiv::test::Y;

class BinbufText : public kiv::test::BinbufFixture {
protected:
    // The binbuf's text form ("<error>" when it cannot be made).
    std::string text_of(binbuf* b)
    {
        // The handle starts at zero bytes, so the size check below also holds for an empty binbuf,
        // which leaves its handle as it was.
        t_handle h = sysmem_newhandle(0);
        long size = -1;
        const short err = binbuf_totext(b, h, &size);
        std::string out = err ? "<error>" : std::string(*h, static_cast<size_t>(size));
        // If a failing call stores no size, size is still -1 and the handle is expected to be
        // empty.
        EXPECT_EQ(sysmem_handlesize(h), size > 0 ? size : 0);
        sysmem_freehandle(h);
        return out;
    }

    // The atoms the text reads as (binbuf_text with the given size).
    std::string read(const std::string& text, long size)
    {
        binbuf* b = make({});
        char* p = const_cast<char*>(text.c_str());
        EXPECT_EQ(binbuf_text(b, &p, size), 0);
        return describe(atoms_of(b));
    }
    std::string read(const std::string& text) { return read(text, static_cast<long>(text.size())); }
};

TEST_F(BinbufText, MessageFileLinesReadAndWriteBack)
{
    binbuf* b = parse("setsearchpath /a/b;");
    EXPECT_EQ(describe(atoms_of(b)), "S[setsearchpath] S[/a/b] ;");
    EXPECT_EQ(text_of(b), "setsearchpath /a/b;\r");

    binbuf* mixed = make({L(1), F(2.5), S("a b"), T(atomtype_comma), S("x"), T(atomtype_semicolon)});
    EXPECT_EQ(text_of(mixed), "1 2.5 \"a b\", x;\r");
    binbuf* lines = parse("a 1;\nb 2, 3;\n");
    EXPECT_EQ(text_of(lines), "a 1;\rb 2, 3;\r");
}

TEST_F(BinbufText, AtomsAreWrittenSoThatTheyReadBackTheSame)
{
    // A blank calls for quotes, and inside them a comma or dollar needs no backslash; without a
    // blank, x;y becomes x\;y. Text that would read back as a number is quoted, so the symbol 1.5
    // gets quotes and 1.2.3 does not.
    const struct {
        atom a;
        const char* text;
    } cases[] = {
        {L(-7), "-7"},
        {F(1.5), "1.5"},
        {F(2.0), "2."},
        {F(12.30001), "12.3"},
        {F(-0.25), "-0.25"},
        {S("1.5"), "\"1.5\""},
        {S("-3"), "\"-3\""},
        {S("x;y"), "x\\;y"},
        {S("a,b c"), "\"a,b c\""},
        {S("$1"), "\\$1"},
        {S("$1 x"), "\"$1 x\""},
        {S("say \"hi\""), "\"say \\\"hi\\\"\""},
        {S("back\\slash"), "back\\\\slash"},
        {S("1.2.3"), "1.2.3"},
        {S("$x"), "$x"},
        {T(atomtype_dollar, 3), "$3"},
        {Y("1-x"), "$1-x"},
        {Y("1,x"), "$1\\,x"},
    };
    for (const auto& c : cases) {
        binbuf* b = make({c.a});
        const std::string text = text_of(b);
        EXPECT_EQ(text, c.text) << describe(c.a);
        EXPECT_EQ(read(text), describe(c.a)) << text;
    }
}

TEST_F(BinbufText, OddAtomsAreWrittenWithoutFailing)
{
    binbuf* other = make({});
    const struct {
        atom a;
        const char* text;
    } cases[] = {
        {T(atomtype_object, 0), "()"},
        {T(atomtype_gimme), "???"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text_of(make({c.a})), c.text);
    atom object_atom;
    atom_setobj(&object_atom, other);
    EXPECT_EQ(text_of(make({object_atom})), "(binbuf)");

    // Names too long for the atom buffer are cut, escaped or not.
    const std::string commas(32767, ',');
    // Each comma takes two bytes once escaped: 16383 whole pairs make 32766, so the cut leaves no
    // lone backslash at the end.
    const std::string written = text_of(make({S(commas)}));
    EXPECT_EQ(written.size(), 32766u);
    const std::string spaced = "a " + std::string(32765, 'b');
    EXPECT_LE(text_of(make({S(spaced)})).size(), 32767u);

    // An empty binbuf leaves the handle alone.
    t_handle h = sysmem_newhandle(5);
    long size = -1;
    EXPECT_EQ(binbuf_totext(make({}), h, &size), 0);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(sysmem_handlesize(h), 5);
    sysmem_freehandle(h);
}

TEST_F(BinbufText, ReadingReplacesOrAppends)
{
    binbuf* b = parse("old ;");
    std::string text = "a ; b, c";
    char* p = text.data();
    ASSERT_EQ(binbuf_addtext(b, &p, -1), 0);
    // binbuf_addtext keeps the separators as symbols, while binbuf_text below makes separator
    // atoms of them. p still points at the start of the text, so the next call reads "a ;" from
    // there.
    EXPECT_EQ(describe(atoms_of(b)), "S[old] ; S[a] S[;] S[b] S[,] S[c]");
    ASSERT_EQ(binbuf_text(b, &p, 3), 0);
    EXPECT_EQ(describe(atoms_of(b)), "S[a] ;");
    ASSERT_EQ(binbuf_text(b, &p, 0), 0);
    EXPECT_EQ(binbuf_countatoms(b), 0);
}

TEST_F(BinbufText, SizesAndTerminators)
{
    const std::string text("x 1", 4);  // with its terminator
    EXPECT_EQ(read(text, 4), "S[x] L1");
    EXPECT_EQ(read(text, -1), "S[x] L1");
    EXPECT_EQ(read("x 12", 3), "S[x] L1");
    EXPECT_EQ(read("caf\xC3\xA9 ok"), "S[caf\xC3\xA9] S[ok]");
}

TEST_F(BinbufText, MoreAtomsThanOneBatchAreAllRead)
{
    std::string text;
    // Numbers 0 to 6 take places 0 to 6 and the first semicolon place 7; 10000 / 7 gives 1428
    // semicolons, so 11428 atoms in all.
    for (int i = 0; i < 10000; ++i)
        text += std::to_string(i) + (i % 7 == 6 ? ";\n" : " ");
    binbuf* b = parse(text);
    std::vector<atom> atoms = atoms_of(b);
    ASSERT_EQ(atoms.size(), 10000u + 10000u / 7);
    EXPECT_EQ(describe(atoms.back()), "L9999");
    EXPECT_EQ(describe(atoms[7]), ";");
    EXPECT_EQ(text_of(parse(text_of(b))), text_of(b));
}

TEST_F(BinbufText, OldLexerReadsWhenSwitchedOn)
{
    const long previous = cmdlex_setoldreadatom(1);
    EXPECT_EQ(read("\"abc\" \"a;b\""), "S[\"abc\"] S[a] ; S[b]");
    // The setting holds across binbufs; left on, it would change how later tests in this process
    // read quoted text.
    cmdlex_setoldreadatom(previous);
    EXPECT_EQ(read("\"abc\" \"a;b\""), "S[abc] S[a;b]");
}

TEST_F(BinbufText, MacRomanTextIsConvertedWithQuotesFromSingleQuotationMarks)
{
    EXPECT_TRUE(kiv::charset::is_utf8("", 0));
    EXPECT_TRUE(kiv::charset::is_utf8("caf\xC3\xA9\xE2\x80\x99\xF0\x9F\x8E\xB5", -1));
    EXPECT_FALSE(kiv::charset::is_utf8("caf\x8E", -1));
    EXPECT_FALSE(kiv::charset::is_utf8("\xC3", -1));
    EXPECT_FALSE(kiv::charset::is_utf8("\xC0\x80", 2));
    // A zero byte inside the counted bytes makes the text invalid, but one at the very end passes
    // as the terminator.
    EXPECT_FALSE(kiv::charset::is_utf8("a\0b", 3));
    EXPECT_TRUE(kiv::charset::is_utf8("ab\0", 3));
    EXPECT_FALSE(kiv::charset::is_utf8("\xE2\x80", 2));

    if (!kiv::charset::macroman_available())
        GTEST_SKIP() << "the Mac Roman converter is not part of this build (ICU not linked)";
    // In Mac Roman 8E is é and D5 the right single quotation mark, which works as a double quote
    // here. The literal is split because the a after \xD5 would be taken as another hex digit.
    EXPECT_EQ(read("caf\x8E \xD5" "a b\xD5 c"), "S[caf\xC3\xA9] S[a b] S[c]");
    EXPECT_EQ(read("\xD4x y\xD5"), "S[x y]");
    EXPECT_EQ(read("caf\x8E", -1), "S[caf\xC3\xA9]");
}

}  // namespace
