// Legacy font numbers and names, the standard arguments of legacy object boxes, and text
// decoded from legacy encodings.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "kiv/dictionary.h"
#include "kiv/jlegacyfonts.h"
#include "kiv/sysmem.h"
#include "patcher/support/box_fixture.h"

namespace kiv::test {
namespace {

// Checks the conversions that old patcher data needs: font numbers to names and back, the argument
// list of an old object box to a box dictionary, and bytes in an old encoding to UTF-8. Each test
// runs through a table of cases and traces the current one, so a failure names its input. The box
// test depends on the fixture's patcher: its legacyfont can override the font in the arguments,
// and it reaches jnewobj_stdargs through the dictionary's "#P" entry, so both are set up before
// the call.
class LegacyFonts : public BoxTest {};

TEST_F(LegacyFonts, NumbersGiveTheirNames)
{
    struct Case {
        short number;
        const char* name;
    };
    // Several numbers can share a name, as 148 and 12077 do. Numbers such as 316 and -5 come back
    // as Arial, so the caller still gets a name.
    for (const Case& c : {Case{3, "Geneva"}, Case{4, "Courier New"}, Case{0, "Arial"}, Case{2, "Times New Roman"},
                          Case{12, "Baskerville Old Face"}, Case{23, "Symbol"}, Case{134, "Courier"},
                          Case{143, "@MS Mincho"}, Case{144, "ADMUI3Lg"}, Case{148, "Arial Black"},
                          Case{315, "WST_Span"}, Case{12077, "Arial Black"}, Case{316, "Arial"}, Case{-5, "Arial"}}) {
        SCOPED_TRACE(c.number);
        EXPECT_STREQ(fontinfo_getname(c.number)->name, c.name);
    }
}

TEST_F(LegacyFonts, NamesGiveTheLastNumberEnteredInAnyCase)
{
    struct Case {
        const char* name;
        short number;
    };
    // Arial Black belongs to 148 and to 12077, and the later entry wins. Arial gives 139 for the
    // same reason, although number 0 has that name too. A name that is not in the table gives -1.
    for (const Case& c : {Case{"arial black", 12077}, Case{"ARIAL BLACK", 12077}, Case{"Arial Black", 12077},
                          Case{"geneva", 3}, Case{"Arial", 139}, Case{"times new roman", 140},
                          Case{"wst_span", 315}, Case{"Helvetica Neue", -1}, Case{"", -1}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fontinfo_getnumber(sym(c.name)), c.number);
    }
    // An added pair can be looked up in both directions, and its name in any case, like the
    // built-in ones.
    fontinfo_add(nullptr, 400, sym("Kiv Sans"));
    EXPECT_EQ(fontinfo_getname(400), sym("Kiv Sans"));
    EXPECT_EQ(fontinfo_getnumber(sym("KIV SANS")), 400);
    EXPECT_EQ(fontinfo_getsize(9), 9.0);
}

// The text is optional so that a dictionary without a "text" entry differs from one whose text is
// empty.
struct Expected {
    std::vector<double> rect;
    const char* fontname;
    double fontsize;
    std::optional<std::string> text;
};

// A missing key gives an empty list, which then fails the comparison instead of ending the test.
std::vector<double> numbers_of(t_dictionary* d, const char* key)
{
    long ac = 0;
    atom* av = nullptr;
    std::vector<double> out;
    if (dictionary_getatoms(d, sym(key), &ac, &av) == 0)
        for (long i = 0; i < ac; ++i)
            out.push_back(atom_getfloat(av + i));
    return out;
}

// Starts from plain defaults and overwrites what the dictionary holds, so a missing entry reads as
// an empty name, size 0 or no text.
Expected read_back(t_dictionary* d)
{
    Expected e{numbers_of(d, "patching_rect"), "", 0, std::nullopt};
    symbol* name = nullptr;
    dictionary_getsym(d, sym("fontname"), &name);
    e.fontname = name ? name->name : "";
    dictionary_getfloat(d, sym("fontsize"), &e.fontsize);
    const char* text = nullptr;
    if (dictionary_getstring(d, sym("text"), &text) == 0 && text)
        e.text = text;
    return e;
}

TEST_F(LegacyFonts, StandardArgumentsFillTheBoxDictionary)
{
    struct Case {
        const char* args;
        short override_number;  // -1: no override
        Expected expected;
    };
    // The first three numbers are left, top and width; the height stays 0. The fourth packs the
    // font number above the low 16 bits and the size within them: 196617 is 3 * 65536 + 9, Geneva
    // at 9, and 262154 is 4 * 65536 + 10, Courier New at 10. Whatever follows becomes the text.
    const Case cases[] = {
        {"10 20 60 65545", -1, {{10, 20, 60, 0}, "Arial", 9, std::nullopt}},
        {"10 20 60 196617 print hello", -1, {{10, 20, 60, 0}, "Geneva", 9, "print hello"}},
        {"1 2 3 262154 sel 1 2", -1, {{1, 2, 3, 0}, "Courier New", 10, "sel 1 2"}},
        // The patcher's legacy font replaces the size; its name unless its number is 0 or -100.
        {"10 20 60 65545 x", 22, {{10, 20, 60, 0}, "Kiv Mono", 14, "x"}},
        {"10 20 60 65545 x", 0, {{10, 20, 60, 0}, "Arial", 14, "x"}},
        {"10 20 60 196617 x", -100, {{10, 20, 60, 0}, "Geneva", 14, "x"}},
        {"10 20", -1, {{10, 20, 0, 0}, "Arial", 0, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.args) + " / " + std::to_string(c.override_number));
        // The patcher is shared by all cases, so its font is set anew for each; -1 switches the
        // override off although a name and size are present.
        p->legacyfont->number = c.override_number;
        p->legacyfont->name = sym("Kiv Mono");
        p->legacyfont->size = 14;
        t_dictionary* d = dictionary_new();
        // Added as a reference, so that freeing the dictionary leaves the patcher alive for the
        // next case.
        dictionary_appendobject_flags(d, sym("#P"), reinterpret_cast<object*>(p), DICTIONARY_FLAG_REFERENCE);
        long ac = 0;
        atom* av = nullptr;
        atom_setparse(&ac, &av, c.args);
        ASSERT_EQ(jnewobj_stdargs(d, sym("newex"), ac, av), 0);
        // The atoms are released before the dictionary is read, so it must hold its own copy of
        // the values.
        sysmem_freeptr(av);
        const Expected got = read_back(d);
        EXPECT_EQ(got.rect, c.expected.rect);
        EXPECT_STREQ(got.fontname, c.expected.fontname);
        EXPECT_EQ(got.fontsize, c.expected.fontsize);
        EXPECT_EQ(got.text, c.expected.text);
        EXPECT_FALSE(dictionary_hasentry(d, sym("donewobj")));
        object_free(d);
    }
    // Without a dictionary there is nothing to fill, and that counts as success.
    EXPECT_EQ(jnewobj_stdargs(nullptr, sym("newobj"), 0, nullptr), 0);
}

// Copies the block and frees it, so the result is released even when a comparison fails. The
// marker keeps a null result apart from an empty string.
std::string take(char* block)
{
    std::string out(block ? block : "<none>");
    if (block)
        sysmem_freeptr(block);
    return out;
}

TEST_F(LegacyFonts, LegacyEncodingsDecodeToUtf8)
{
    struct Case {
        long encoding;
        std::string bytes;
        long status;
        std::string text;
    };
    // In "a\x82" the second byte opens a two-byte character that never ends: the a is kept and the
    // rest is replaced. Empty input still gives a string, while an unknown encoding gives no block
    // at all.
    const Case cases[] = {
        {0, "caf\x8E", 0, "caf\xC3\xA9"},                        // Roman
        {0x0500, "\x80", 0, "\xE2\x82\xAC"},                     // Windows Latin 1
        {1, "\x82\xA0", 0, "\xE3\x81\x82"},                       // Japanese
        {6, "\xC1", 0, "\xCE\x9D"},                               // Greek
        {1, "a\x82", FONTINFO_FALLBACK_USED, "a\xEF\xBF\xBD"},     // cut double byte: U+FFFD
        {0x0501, "\x8A", 0, "\xC5\xA0"},                        // Windows Latin 2
        {0x0502, "\xC0", 0, "\xD0\x90"},                        // Windows Cyrillic
        {0x041B, "\x80", 0, "\xD0\x90"},                        // DOS Russian
        {0x0202, "\xA9", 0, "\xC5\xA0"},                        // ISO Latin 2
        {0x0A02, "\xE1", 0, "\xD0\x90"},                        // KOI8-R
        {0, "", 0, ""},
        {9999, "abc", FONTINFO_UNSUPPORTED_ENCODING, "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        // Without this, a message posted by one case would count for those after it.
        console.lines.clear();
        char* out = nullptr;
        EXPECT_EQ(fontinfo_convert(nullptr, c.bytes.data(), static_cast<long>(c.bytes.size()), c.encoding, &out),
                  c.status);
        EXPECT_EQ(take(out), c.text);
        // A replaced character shows in the status alone; the console hears just of an encoding
        // that cannot be converted.
        EXPECT_EQ(console.posted("converting text"), c.status == FONTINFO_UNSUPPORTED_ENCODING);
    }
}

TEST_F(LegacyFonts, AHandleReadAsRomanIsDecodedAgain)
{
    struct Case {
        long encoding;
        const char* before;
        const char* after;
    };
    // Mac Greek 0xC1 was read as the Roman inverted exclamation mark.
    for (const Case& c : {Case{6, "\xC2\xA1", "\xCE\x9D"}, Case{9999, "\xC2\xA1", "\xC2\xA1"}}) {
        SCOPED_TRACE(c.encoding);
        // The terminator is counted, since the handle is read as a C string.
        const size_t n = std::strlen(c.before) + 1;
        char** h = sysmem_newhandle(static_cast<t_atom_long>(n));
        std::memcpy(*h, c.before, n);
        // The text is first taken back to its Roman byte, 0xC1, and that byte is then read as
        // Greek, which gives U+039D. The handle's content is replaced in place; with an unknown
        // encoding it stays as it was.
        fontinfo_reconverthandle(nullptr, h, c.encoding);
        EXPECT_STREQ(*h, c.after);
        sysmem_freehandle(h);
    }
}

}  // namespace
}  // namespace kiv::test
