// The table of named colours: reading entries in create and update mode, off colours, category
// names, replacement under an id, reading and changing colours, and the menu structure.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <string>
#include <vector>

#include "styles/colors/colour_table_fixture.h"
#include "kiv/json.h"
#include "kiv/sysmem.h"

namespace kiv::test {
namespace {

using ::testing::ElementsAre;

// Gives the keys in the dictionary's own order, which the menu cases compare. The names are copied
// into strings before the key array is given back.
std::vector<std::string> keys_of(t_dictionary* d)
{
    long n = 0;
    symbol** keys = nullptr;
    dictionary_getkeys_ordered(d, &n, &keys);
    std::vector<std::string> out;
    for (long i = 0; i < n; ++i)
        out.emplace_back(keys[i]->name);
    if (keys)
        dictionary_freekeys(d, n, keys);
    return out;
}

// Counts through the list of ids. The array is the caller's to release, even when only the count
// is wanted.
t_atom_long colour_count()
{
    t_atom_long n = 0;
    symbol** ids = nullptr;
    jcolor_getnames(&n, &ids);
    if (ids)
        sysmem_freeptr(ids);
    return n;
}

TEST_F(ColourTable, OnColourIntegersAreBytesFloatsAreTakenAsTheyAre)
{
    struct Case {
        const char* id;
        std::vector<atom> oncolor;
        t_jrgba expected;
    };
    // The type of each atom decides how it is read. An integer is divided by 255, so 51 gives 0.2
    // and 1 gives 1/255 rather than full intensity, while a float is kept. c_mixed has both in one
    // colour. Three atoms get alpha 1, two are too few and give opaque black, and a fifth is
    // ignored.
    const Case cases[] = {
        {"c_bytes", {L(255), L(0), L(0)}, {1, 0, 0, 1}},
        {"c_floats", {F(1), F(0), F(0), F(0.5)}, {1, 0, 0, 0.5}},
        {"c_small_ints", {L(1), L(0), L(0)}, {1 / 255.0, 0, 0, 1}},
        {"c_mixed", {L(255), F(0.5), L(51), L(255)}, {1, 0.5, 0.2, 1}},
        {"c_two", {F(0.5), F(0.5)}, {0, 0, 0, 1}},
        {"c_five", {F(0.1), F(0.2), F(0.3), F(0.4), F(0.9)}, {0.1, 0.2, 0.3, 0.4}},
    };
    for (const Case& k : cases) {
        Entry e;
        e.text("id", k.id).atoms("oncolor", k.oncolor).read(true);
        SCOPED_TRACE(k.id);
        expect_rgba(on(k.id), k.expected.red, k.expected.green, k.expected.blue, k.expected.alpha);
    }
    // An entry with no on colour at all still makes a record, in opaque black.
    Entry none;
    none.text("id", "c_none").read(true);
    expect_rgba(on("c_none"), 0, 0, 0, 1);
    // Six table rows and the entry without a colour: each read announces its id once, even where
    // the colour given was unusable.
    EXPECT_EQ(heard().size(), 7u);
}

TEST_F(ColourTable, EntryAsTheColoursFileWritesIt)
{
    // The number types must survive the JSON reader. The integers of oncolor are bytes, so 128
    // becomes 128/255, while the decimals of offcolor are taken as they stand, alpha 0.25
    // included.
    t_dictionary* d = dictionary_fromjson(
        R"({"id": "from_file", "oncolor": [255, 128, 0], "offcolor": [0.0, 0.5, 0.0, 0.25], "flags": 2,)"
        R"( "label": "From file", "category": "Kiv Window", "visibility": "essential"})");
    ASSERT_NE(d, nullptr);
    jcolor_fromdictionary(d, 1);
    // The dictionary is freed before the record is examined, so the record's texts must not depend
    // on it.
    object_free(d);
    const t_jcolor* c = jcolor_lookup(gensym("from_file"));
    ASSERT_NE(c, nullptr);
    expect_rgba(c->oncolor, 1, 128 / 255.0, 0, 1);
    expect_rgba(c->offcolor, 0, 0.5, 0, 0.25);
    // The flags stay at 2 because the entry has an off colour. Without one the no-off-colour bit
    // would be added, as the case with flags 6 shows.
    EXPECT_EQ(c->flags, 2);
    EXPECT_STREQ(c->label, "From file");
    EXPECT_STREQ(c->category, "Kiv Console");
    EXPECT_STREQ(c->visibility, "essential");
    // The id table and the label table lead to the same record, not to two copies.
    EXPECT_EQ(jcolor_lookup_label(gensym("From file")), c);
    EXPECT_THAT(heard(), ElementsAre("from_file"));
}

TEST_F(ColourTable, EntryWithoutIdIsIgnoredSilently)
{
    const t_atom_long before = colour_count();
    // Both modes are tried because each can create a record: update mode does so for an id it does
    // not know.
    for (bool create : {true, false}) {
        Entry e;
        e.atoms("oncolor", {L(255), L(0), L(0)}).text("label", "Nameless").read(create);
    }
    EXPECT_EQ(colour_count(), before);
    EXPECT_EQ(jcolor_lookup_label(gensym("Nameless")), nullptr);
    EXPECT_TRUE(heard().empty());
}

TEST_F(ColourTable, WithoutOffColourTheOffOutputIsNeverWritten)
{
    Entry plain, flagged_zero, with_off, other_bits;
    plain.text("id", "no_off").atoms("oncolor", {L(0), L(0), L(255)}).read(true);
    // An explicit flags value of 0 does not stand for having an off colour. Only an offcolor key
    // does that, so the bit is set here as well.
    flagged_zero.text("id", "no_off_flags0").number("flags", 0).atoms("oncolor", {L(1), L(2), L(3)}).read(true);
    with_off.text("id", "has_off").atoms("oncolor", {L(0), L(0), L(0)}).atoms("offcolor", {L(0), L(255), L(0)}).read(true);
    other_bits.text("id", "bits").number("flags", 6).read(true);

    for (const char* id : {"no_off", "no_off_flags0"}) {
        // The output is filled with 0.5 beforehand, so any write to it would show. The call still
        // succeeds, as the id itself is known.
        t_jrgba o{}, off{0.5, 0.5, 0.5, 0.5};
        EXPECT_EQ(jcolor_getcolor(gensym(id), &o, &off), 0);
        expect_rgba(off, 0.5, 0.5, 0.5, 0.5);
        EXPECT_EQ(jcolor_lookup(gensym(id))->flags & JCOLOR_FLAG_NOOFFCOLOR, JCOLOR_FLAG_NOOFFCOLOR);
    }
    t_jrgba off{};
    // Either output may be null when the caller wants only the other colour.
    EXPECT_EQ(jcolor_getcolor(gensym("has_off"), nullptr, &off), 0);
    expect_rgba(off, 0, 1, 0, 1);
    // The entry's own bits are kept and the no-off-colour bit is added: 6 becomes 7.
    EXPECT_EQ(jcolor_lookup(gensym("bits"))->flags, 7);

    // Changing: the off colour only of a colour that has one.
    const t_jrgba red{1, 0, 0, 1};
    // The call succeeds and changes the on colour, while the off colour passed along is dropped
    // without an error.
    EXPECT_EQ(jcolor_setcolor(gensym("no_off"), &red, &red), 0);
    // A null on colour means leave it alone, so has_off stays black while its off colour turns
    // red.
    EXPECT_EQ(jcolor_setcolor(gensym("has_off"), nullptr, &red), 0);
    off = t_jrgba{0.5, 0.5, 0.5, 0.5};
    jcolor_getcolor(gensym("no_off"), nullptr, &off);
    expect_rgba(off, 0.5, 0.5, 0.5, 0.5);
    expect_rgba(on("no_off"), 1, 0, 0, 1);
    jcolor_getcolor(gensym("has_off"), nullptr, &off);
    expect_rgba(off, 1, 0, 0, 1);
    expect_rgba(on("has_off"), 0, 0, 0, 1);
    EXPECT_EQ(heard().back(), "has_off");
}

TEST_F(ColourTable, UnknownIdsChangeNothing)
{
    const t_jrgba red{1, 0, 0, 1};
    // Both outputs start at 0.5 to show that a failed lookup leaves the caller's values in place,
    // which lets callers fill in a fallback first.
    t_jrgba o{0.5, 0.5, 0.5, 0.5}, off = o;
    EXPECT_EQ(jcolor_getcolor(gensym("never_defined"), &o, &off), -1);
    EXPECT_EQ(jcolor_setcolor(gensym("never_defined"), &red, &red), -1);
    expect_rgba(o, 0.5, 0.5, 0.5, 0.5);
    expect_rgba(off, 0.5, 0.5, 0.5, 0.5);
    EXPECT_EQ(jcolor_lookup(gensym("never_defined")), nullptr);
    EXPECT_EQ(jcolor_lookup_label(gensym("never_defined")), nullptr);
    const juce::Colour before(juce::uint32{0x04010203});
    // Starts from a colour other than the toolkit's default, so that a failed lookup which reset
    // the output would be noticed.
    juce::Colour c = before;
    EXPECT_FALSE(jcolor_getjucecolor(gensym("never_defined"), c));
    EXPECT_EQ(c, before);
    EXPECT_TRUE(heard().empty());
}

TEST_F(ColourTable, UpdateModeKeepsTheRecordsTextsAndClearsAMissingOffColour)
{
    Entry first;
    first.text("id", "upd").atoms("oncolor", {L(255), L(255), L(255)}).atoms("offcolor", {L(0), L(0), L(255)});
    first.number("flags", 4).text("label", "Original").text("category", "Toolbar").text("visibility", "essential");
    first.read(true);
    // The pointer is kept to show that update mode changes the record in place. Holders of the
    // address go on seeing the current colour.
    t_jcolor* record = jcolor_lookup(gensym("upd"));
    ASSERT_NE(record, nullptr);

    Entry theme;
    // The theme disagrees with the record in every field. Only its on colour may get through.
    theme.text("id", "upd").atoms("oncolor", {L(0), L(128), L(0)}).number("flags", 0);
    theme.text("label", "Other").text("category", "Patching").text("visibility", "hidden").read(false);
    EXPECT_EQ(jcolor_lookup(gensym("upd")), record);
    expect_rgba(record->oncolor, 0, 128 / 255.0, 0, 1);
    // The theme names no off colour, so the old blue is zeroed, alpha included. The flags stay at
    // 4, which means that the record still counts as having an off colour, unlike a record created
    // without one.
    expect_rgba(record->offcolor, 0, 0, 0, 0);
    EXPECT_EQ(record->flags, 4);
    EXPECT_STREQ(record->label, "Original");
    EXPECT_STREQ(record->category, "Toolbar");
    EXPECT_STREQ(record->visibility, "essential");
    // The theme's label was not taken, so it must not lead to the record through the label table
    // either.
    EXPECT_EQ(jcolor_lookup_label(gensym("Other")), nullptr);

    // A colour without an off colour does not gain one from a theme.
    Entry bare, bare_theme;
    bare.text("id", "upd_bare").read(true);
    // The bare record was created with the no-off-colour bit, and update mode keeps a record's
    // flags, so the off output below is not written.
    bare_theme.text("id", "upd_bare").atoms("offcolor", {L(255), L(0), L(0)}).read(false);
    t_jrgba off{0.5, 0.5, 0.5, 0.5};
    jcolor_getcolor(gensym("upd_bare"), nullptr, &off);
    expect_rgba(off, 0.5, 0.5, 0.5, 0.5);

    // Four reads, four announcements, in reading order: creating and updating announce alike.
    EXPECT_THAT(heard(), ElementsAre("upd", "upd", "upd_bare", "upd_bare"));
}

TEST_F(ColourTable, ColoursThatOnlyAThemeBringsAreHiddenUnlessItSaysOtherwise)
{
    Entry quiet, shown;
    // An unknown id makes a record in update mode too. As the theme gives no visibility, it
    // becomes "hidden", which keeps the colour out of the menu, though its label is still filed.
    quiet.text("id", "theme_only").text("label", "Theme only").text("category", "Patching").read(false);
    shown.text("id", "theme_shown").text("visibility", "essential").read(false);
    ASSERT_NE(jcolor_lookup(gensym("theme_only")), nullptr);
    EXPECT_STREQ(jcolor_lookup(gensym("theme_only"))->visibility, "hidden");
    EXPECT_EQ(jcolor_lookup_label(gensym("Theme only")), jcolor_lookup(gensym("theme_only")));
    EXPECT_STREQ(jcolor_lookup(gensym("theme_shown"))->visibility, "essential");
    // Create mode leaves a missing visibility absent.
    Entry made;
    made.text("id", "made").read(true);
    EXPECT_EQ(jcolor_lookup(gensym("made"))->visibility, nullptr);
    EXPECT_THAT(heard(), ElementsAre("theme_only", "theme_shown", "made"));
}

TEST_F(ColourTable, OldCategoryNamesAreStoredUnderTheirNewNames)
{
    struct Case {
        const char* id;
        const char* category;
        const char* stored;
    };
    // The whole name has to match: "Kiv Windows" merely begins with an old name and is stored as
    // it is.
    const Case cases[] = {
        {"cat_window", "Kiv Window", "Kiv Console"},
        {"cat_arvo", "Arvo", "Arvo Theme Colors"},
        {"cat_other", "Kiv Windows", "Kiv Windows"},
    };
    for (const Case& k : cases) {
        Entry e;
        e.text("id", k.id).text("category", k.category).read(true);
        EXPECT_STREQ(jcolor_lookup(gensym(k.id))->category, k.stored) << k.id;
    }
    const t_jrgba black{0, 0, 0, 1};
    // The renaming applies to records made directly as well, not only to those read from a
    // dictionary.
    EXPECT_STREQ(jcolor_new(gensym("cat_new"), &black, nullptr, 1, nullptr, "Arvo", nullptr)->category,
                 "Arvo Theme Colors");
}

TEST_F(ColourTable, ReplacingARecordKeepsItsAddressAndTheLabelTableTrue)
{
    const t_jrgba a{0.1, 0.1, 0.1, 1};
    const t_jrgba b{0.2, 0.2, 0.2, 1};
    t_jcolor* first = jcolor_new(gensym("theme_bgcolor"), &a, nullptr, 1, "Background", "Kiv Theme Colors", nullptr);
    // The same id with another colour and label. The existing record is filled again rather than
    // replaced by a new one, so pointers to it stay good.
    t_jcolor* again = jcolor_newnotify(gensym("theme_bgcolor"), &b, nullptr, 1, "Backdrop", "Kiv Theme Colors",
                                       nullptr);
    EXPECT_EQ(again, first);
    expect_rgba(first->oncolor, 0.2, 0.2, 0.2, 1);
    // The old label must be dropped along with the change, or it would still lead to a record that
    // no longer bears it.
    EXPECT_EQ(jcolor_lookup_label(gensym("Background")), nullptr);
    EXPECT_EQ(jcolor_lookup_label(gensym("Backdrop")), first);
    // Only the second call announced the colour: jcolor_new makes or replaces a record silently.
    EXPECT_THAT(heard(), ElementsAre("theme_bgcolor"));

    // A later record with the same label takes the label; the earlier one keeps its id.
    t_jcolor* other = jcolor_new(gensym("theme_other"), &a, nullptr, 1, "Backdrop", nullptr, nullptr);
    EXPECT_EQ(jcolor_lookup_label(gensym("Backdrop")), other);
    // The first record gives up "Backdrop" here, but that label belongs to the other record by
    // now. Its entry may be removed only if it still points at the record being renamed.
    jcolor_new(gensym("theme_bgcolor"), &a, nullptr, 1, "Fresh", nullptr, nullptr);
    EXPECT_EQ(jcolor_lookup_label(gensym("Backdrop")), other);
    EXPECT_EQ(jcolor_lookup_label(gensym("Fresh")), first);
    EXPECT_EQ(jcolor_lookup(gensym("theme_bgcolor")), first);
}

TEST_F(ColourTable, ToolkitColourIsTheClampedEightBitColour)
{
    struct Case {
        double channel;
        juce::uint8 byte;
    };
    // Channels are rounded, not cut off: 0.5 * 255 = 127.5 gives 128, and 0.999 * 255 = 254.7
    // gives 255. Values outside 0 to 1 are clamped first, so 1.5 gives 255 and -0.25 gives 0.
    const Case cases[] = {{0.999, 255}, {1.5, 255}, {0.5, 128}, {-0.25, 0}, {0.2, 51}};
    for (const Case& k : cases) {
        // The tested value goes into red and alpha, so that alpha is seen to follow the same rule.
        // Blue stays at full.
        const t_jrgba c{k.channel, 0, 1, k.channel};
        jcolor_new(gensym("juce_probe"), &c, nullptr, 1, nullptr, nullptr, nullptr);
        juce::Colour out;
        ASSERT_TRUE(jcolor_getjucecolor(gensym("juce_probe"), out));
        EXPECT_EQ(out.getRed(), k.byte) << k.channel;
        EXPECT_EQ(out.getAlpha(), k.byte) << k.channel;
        EXPECT_EQ(out.getBlue(), 255);
    }
}

TEST_F(ColourTable, NamesListEveryId)
{
    const t_jrgba c{0, 0, 0, 1};
    jcolor_new(gensym("name_a"), &c, nullptr, 1, nullptr, nullptr, nullptr);
    jcolor_new(gensym("name_b"), &c, nullptr, 1, nullptr, nullptr, nullptr);
    t_atom_long n = 0;
    symbol** ids = nullptr;
    jcolor_getnames(&n, &ids);
    std::vector<std::string> names;
    for (t_atom_long i = 0; i < n; ++i)
        names.emplace_back(ids[i]->name);
    sysmem_freeptr(ids);
    // The ids come in no promised order, so they are compared as a set.
    EXPECT_THAT(names, ::testing::UnorderedElementsAre("name_a", "name_b"));
}

class CategorisedLabels : public ColourTable {
protected:
    void SetUp() override
    {
        // The base SetUp has to run first, as it empties the tables these definitions go into.
        ColourTable::SetUp();
        // The table starts empty.
        ASSERT_EQ(jcolor_get_categorized_labels(0), nullptr);
        struct Def {
            const char* id;
            const char* label;
            const char* category;
            const char* visibility;
        };
        // The rows differ in what decides their place in the menu: visibility (essential, hidden,
        // default or none), a missing or empty label, a missing category, old category names, and
        // capital against small first letters. "Alpha" and "alpha" are in different categories and
        // must not be confused.
        const Def defs[] = {
            {"p_zeta", "zeta", "Patching", "essential"},
            {"p_alpha", "Alpha", "Patching", "essential"},
            {"p_plain", "plain", "Patching", nullptr},
            {"p_hidden", "Hidden", "Patching", "hidden"},
            {"t_bg", "Background", "Kiv Theme Colors", "essential"},
            {"w_text", "Console text", "Kiv Window", "essential"},
            {"a_surface", "Surface", "Arvo", "essential"},
            {"z_upper", "Zed", "Zebra", "essential"},
            {"z_lower", "alpha", "Zebra", nullptr},
            {"apple", "Apple", "apple", nullptr},
            {"unused", "Unused one", "Unused", "essential"},
            {"tb_plain", "Toolbar plain", "Toolbar", "default"},
            {"no_label", nullptr, "Patching", "essential"},
            {"empty_label", "", "Patching", "essential"},
            {"no_category", "Loose", nullptr, "essential"},
        };
        const t_jrgba black{0, 0, 0, 1};
        for (const Def& d : defs)
            jcolor_new(gensym(d.id), &black, nullptr, 1, d.label, d.category, d.visibility);
    }

    // The inner dictionary belongs to the one passed in. The cases free only the outer one, and
    // use the inner one before that.
    static t_dictionary* category(t_dictionary* all, const char* name)
    {
        object* d = nullptr;
        dictionary_getdictionary(all, gensym(name), &d);
        return reinterpret_cast<t_dictionary*>(d);
    }
};

TEST_F(CategorisedLabels, EssentialKeepsEssentialColoursOfTheFiveCategories)
{
    t_dictionary* all = jcolor_get_categorized_labels(1);
    ASSERT_NE(all, nullptr);
    // Zebra is left out although Zed is essential, because this menu is limited to certain
    // categories. Toolbar's one colour is not essential, and the category is dropped rather than
    // shown empty.
    EXPECT_THAT(keys_of(all), ElementsAre("Arvo Theme Colors", "Kiv Console", "Patching", "Kiv Theme Colors"));
    EXPECT_THAT(keys_of(category(all, "Patching")), ElementsAre("Alpha", "zeta"));
    const char* id = nullptr;
    // Within a category the label is the key and the colour's id is the value.
    ASSERT_EQ(dictionary_getstring(category(all, "Kiv Console"), gensym("Console text"), &id), 0);
    EXPECT_STREQ(id, "w_text");
    object_free(all);
}

TEST_F(CategorisedLabels, FullMenuDropsHiddenAndUnusedAndSortsThemeColoursLast)
{
    t_dictionary* all = jcolor_get_categorized_labels(0);
    ASSERT_NE(all, nullptr);
    // Capitals sort before small letters, so "apple" follows "Zebra". The theme colours come after
    // everything else, whatever their name.
    EXPECT_THAT(keys_of(all), ElementsAre("Arvo Theme Colors", "Kiv Console", "Patching", "Toolbar", "Zebra",
                                          "apple", "Kiv Theme Colors"));
    // "plain" has no visibility and still shows. The hidden colour is gone, and so are the two
    // with a null or empty label.
    EXPECT_THAT(keys_of(category(all, "Patching")), ElementsAre("Alpha", "plain", "zeta"));
    EXPECT_THAT(keys_of(category(all, "Zebra")), ElementsAre("Zed", "alpha"));
    const char* id = nullptr;
    ASSERT_EQ(dictionary_getstring(category(all, "Zebra"), gensym("alpha"), &id), 0);
    EXPECT_STREQ(id, "z_lower");
    object_free(all);
}

}  // namespace
}  // namespace kiv::test
