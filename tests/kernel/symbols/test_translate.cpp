/*
 * Checks how texts, symbols and printf-style formats are looked up in one installed table of
 * translations. The fixture creates the table, hands it to the lookups and fills it through the
 * same pointer, so an entry added after installation is seen by the next lookup. Formats take a
 * further step: a translation is used only if its conversions read the same arguments as the
 * original, otherwise the original format is printed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kiv/hashtab.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "text/translate.h"

namespace {

// Installs a translation map for one test and removes it afterwards.
class Translation : public ::testing::Test {
protected:
    // The new table is kept in map_ as well as installed, because add() stores into map_ and needs
    // install() to have run first.
    void install() { translation_core_map(map_ = hashtab_new(0)); }
    void add(const char* from, const char* to) { hashtab_storesym(map_, gensym(from), gensym(to)); }
    void TearDown() override
    {
        // The lookups are detached from the table before it is freed; in the other order they
        // would hold a dangling pointer between the two calls.
        translation_core_map(nullptr);
        if (map_)
            hashtab_chuck(map_);
    }

    t_hashtab* map_ = nullptr;
};

TEST_F(Translation, WithoutMapTextsPassUnchanged)
{
    static const char text[] = "untranslated text";
    EXPECT_EQ(str_tr(text), text);
    EXPECT_EQ(symbol_tr(gensym("Color")), gensym("Color"));
    EXPECT_EQ(symbol_tr(nullptr), nullptr);
    EXPECT_EQ(gensym_tr(""), ps_);

    char buf[64];
    EXPECT_EQ(sprintf_tr(buf, "%ld items", 3L), 7);
    EXPECT_STREQ(buf, "3 items");
}

TEST_F(Translation, EmptyMapGivesAnEqualPermanentText)
{
    install();
    char text[] = "a text on the stack";
    const char* shown = str_tr(text);
    // The input lives on the stack, so the result must be another pointer: the name of the
    // interned symbol, which stays valid after the array is gone.
    EXPECT_NE(shown, text);
    EXPECT_STREQ(shown, text);
    EXPECT_EQ(shown, gensym(text)->name);
    EXPECT_EQ(symbol_tr(nullptr), nullptr);
}

TEST_F(Translation, MapRewordsTextsSymbolsAndFormats)
{
    install();
    add("Color", "Farbe");
    add("%ld items", "items: %ld");
    EXPECT_STREQ(str_tr("Color"), "Farbe");
    EXPECT_EQ(symbol_tr(gensym("Color")), gensym("Farbe"));
    EXPECT_EQ(gensym_tr("Color"), gensym("Farbe"));
    EXPECT_EQ(gensym_tr("Layout"), gensym("Layout"));

    char buf[64];
    EXPECT_EQ(sprintf_tr(buf, "%ld items", 12L), 9);
    EXPECT_STREQ(buf, "items: 12");
}

TEST_F(Translation, EntryWithoutValueLeavesTextUntranslated)
{
    install();
    hashtab_storesym(map_, gensym("Common"), nullptr);
    EXPECT_STREQ(str_tr("Common"), "Common");
    EXPECT_EQ(gensym_tr("Common"), gensym("Common"));
}

// A translation may reword the text and change flags, widths and precisions; it may not
// change what the conversions read, use numbered arguments or write through %n.
TEST(TranslationFormats, ConversionsMustMatch)
{
    struct Case {
        const char* original;
        const char* translated;
        bool accepted;
    };
    const Case cases[] = {
        {"%ld items", "items: %ld", true},
        {"%ld items", "%-8ld Stück", true},
        {"%s of %d", "%s von %d", true},
        {"%d%%", "%% %d", true},
        {"%.*f dB", "%.*f Dezibel", true},
        {"no conversion", "keine", true},
        {"%ld items", "%d items", false},
        {"%ld items", "%s items", false},
        {"%s of %d", "%d of %s", false},
        {"%ld items", "%ld %ld items", false},
        {"%ld items", "items", false},
        {"%ld items", "%1$ld items", false},
        {"%ld items", "%ld items%n", false},
        {"%.*f dB", "%.2f dB", false},
        {"%ld items", "%ld items %", false},
        {"%s", "%s%s%n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.original) + " -> " + c.translated);
        EXPECT_EQ(kiv::symbols::translation_formats_match(c.original, c.translated), c.accepted);
    }
}

TEST_F(Translation, RefusedFormatIsUsedUntranslated)
{
    install();
    add("%s: %ld objects", "%s%s%s%n");
    char buf[64];
    // The rejected entry would read a number as a string and write through %n. The original gives
    // "patcher: 4 objects", which is 18 characters.
    EXPECT_EQ(sprintf_tr(buf, "%s: %ld objects", "patcher", 4L), 18);
    EXPECT_STREQ(buf, "patcher: 4 objects");
}

TEST_F(Translation, BoundedFormattingCutsToTheBuffer)
{
    install();
    add("%ld items", "items: %ld");
    char buf[8];
    // The return value is the full length, as with snprintf: "items: 12345" needs 12 characters,
    // while the 8-byte buffer holds 7 and the terminator.
    EXPECT_EQ(snprintf_tr(buf, sizeof buf, "%ld items", 12345L), 12);
    EXPECT_STREQ(buf, "items: ");
}

}  // namespace
