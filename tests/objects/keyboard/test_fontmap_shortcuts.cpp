// The font map the application object fills, and its shortcut list.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "keyboard/fontmap.h"
#include "objects/objects_test_support.h"

namespace kiv::test {
namespace {

using kiv::keyboard::FontMapEntry;

// The entries from the given one on.
std::string describe(const std::vector<FontMapEntry>& entries, std::size_t from = 0)
{
    std::string out;
    for (std::size_t i = from; i < entries.size(); ++i) {
        const FontMapEntry& e = entries[i];
        // Each entry ends in a space, the last one too, so the expected strings below do as well.
        // The star marks an entry whose generic flag is set.
        out += std::string(e.font->name) + ">" + e.mapped->name + (e.generic ? "*" : "") + " ";
    }
    return out;
}

TEST(FontMap, OneEntryPerFontTheLastMappingWins)
{
    fontmap_init();
    fontmap_add(nullptr, gensym("Geneva"), gensym("DejaVu Sans"));
    fontmap_add(nullptr, gensym("Geneva"), gensym("Liberation Sans"));
    fontmap_add(nullptr, gensym("Monaco"), gensym("DejaVu Sans Mono"));
    // Monaco already has a plain entry: this call changes its target to Mono but leaves the
    // generic flag unset, so it prints without a star. Chicago is new, so the same call gives it a
    // starred entry. Geneva's second mapping likewise replaces the first in place, which keeps the
    // order of first insertion.
    fontmap_addgeneric(nullptr, gensym("Monaco"), gensym("Mono"));
    fontmap_addgeneric(nullptr, gensym("Chicago"), gensym("Sans"));
    EXPECT_EQ(describe(kiv::keyboard::fontmap_entries(false)), "Geneva>Liberation Sans Monaco>Mono Chicago>Sans* ");

    struct Row {
        const char* font;
        const char* mapped;
        char found;
    };
    // The last two rows are misses: a font without an entry comes back as itself with found set to
    // 0. Names match by exact case, so "geneva" does not find Geneva.
    for (const Row& r : {Row{"Geneva", "Liberation Sans", 1}, Row{"Chicago", "Sans", 1}, Row{"Times", "Times", 0},
                         Row{"geneva", "geneva", 0}}) {
        // Starts at a value that is neither 0 nor 1, so the check fails if the lookup leaves it
        // unwritten.
        char found = 9;
        EXPECT_EQ(fontmap_getmapping(gensym(r.font), &found), gensym(r.mapped)) << r.font;
        EXPECT_EQ(found, r.found) << r.font;
    }
    // The found pointer is optional.
    EXPECT_EQ(fontmap_getmapping(gensym("Times"), nullptr), gensym("Times"));
}

// The saved map keeps every request and is never read by lookups. (The maps last as long as
// the program: what a case adds is read from where the map ended before it.)
TEST(FontMap, SavedMappingsAreKeptApart)
{
    const std::size_t before = kiv::keyboard::fontmap_entries(true).size();
    fontmap_addsave(nullptr, gensym("Osaka"), gensym("A"));
    fontmap_addsavegeneric(nullptr, gensym("Osaka"), gensym("B"));
    EXPECT_EQ(describe(kiv::keyboard::fontmap_entries(true), before), "Osaka>A Osaka>B* ");
    char found = 9;
    EXPECT_EQ(fontmap_getmapping(gensym("Osaka"), &found), gensym("Osaka"));
    EXPECT_EQ(found, 0);
}

TEST(Shortcuts, MessagesOfAtLeastTwoAtomsAreRecorded)
{
    struct Row {
        const char* text;
        bool recorded;
    };
    // Entries from earlier tests in the same process may still be listed, so the checks below
    // count from here.
    const std::size_t first = kiv::keyboard::shortcut_entries().size();
    for (const Row& r : {Row{"", false}, Row{"k", false}, Row{"k open foo.txt", true}, Row{"7 1 2.5", true}}) {
        std::vector<atom> av = parse(r.text);
        const std::size_t before = kiv::keyboard::shortcut_entries().size();
        // The answer is 0 whether or not the message is recorded; only the growth of the list
        // tells the two apart.
        EXPECT_EQ(shortcut_message(nullptr, gensym("shortcut"), static_cast<long>(av.size()), av.data()), 0) << r.text;
        EXPECT_EQ(kiv::keyboard::shortcut_entries().size(), before + (r.recorded ? 1 : 0)) << r.text;
    }
    auto entries = kiv::keyboard::shortcut_entries();
    ASSERT_EQ(entries.size(), first + 2);
    EXPECT_EQ(entries[first].key.a_w.w_sym, gensym("k"));
    // The first atom becomes the key and the rest are joined with spaces: "k open foo.txt" gives
    // the key k and the text "open foo.txt".
    EXPECT_STREQ(entries[first].message->name, "open foo.txt");
    EXPECT_EQ(entries[first + 1].key.a_w.w_long, 7);
    // The display form of the atoms.
    EXPECT_STREQ(entries[first + 1].message->name, "1 2.50");
}

// A message text of any length is kept whole.
TEST(Shortcuts, LongMessagesAreNotCut)
{
    std::vector<atom> av(600);
    atom_setsym(&av[0], gensym("x"));
    for (std::size_t i = 1; i < av.size(); ++i)
        atom_setsym(&av[i], gensym("abc"));
    shortcut_message(nullptr, gensym("shortcut"), static_cast<long>(av.size()), av.data());
    auto entries = kiv::keyboard::shortcut_entries();
    ASSERT_FALSE(entries.empty());
    // The first of the 600 atoms is the key. The other 599 give three letters and a space each,
    // less the space after the last: 599 * 4 - 1 = 2395 characters.
    EXPECT_EQ(std::string(entries.back().message->name).size(), 599u * 4 - 1);
}

}  // namespace
}  // namespace kiv::test
