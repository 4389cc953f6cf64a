// Styles: per-class groups, the saved form, merging into a patcher, pasting, the global style's
// defaults and removing style files.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "kiv/fileref.h"
#include "kiv/path.h"
#include "kiv/stdfolders.h"
#include "styles/style_internal.h"
#include "styles_fixture.h"

namespace kiv::test {
namespace {

using Styles = StyleTest;

// Two class groups that give the same attribute different colours, with "multi" set to 1. The
// round trip test below uses it again.
constexpr const char* kMulti = R"({"comment": {"textcolor": [1, 0, 0, 1]}, "message": {"textcolor": [0, 0, 1, 1]},
                                   "name": "perclass", "parentstyle": "", "multi": 1})";

// The three boxes differ only in their class name. "tother" has no group in the style, so its
// colour has to come from the global style and not from one of the two groups.
TEST_F(Styles, PerClassStyleServesEachClassItsGroupAndOthersNothing)
{
    stored(kMulti, p);
    tstyled* comment = box("comment");
    tstyled* message = box("message");
    tstyled* other = box("tother");
    for (void* b : {static_cast<void*>(comment), static_cast<void*>(message), static_cast<void*>(other)})
        set_style(b, "perclass");
    EXPECT_EQ(read_colour(comment, "textcolor"), kRed);
    EXPECT_EQ(read_colour(message, "textcolor"), kBlue);
    EXPECT_EQ(read_colour(other, "textcolor"), (Colour{0, 0, 0, 1}));  // the global style's
}

TEST_F(Styles, SingleSetStyleNamedAfterAClassServesEveryClass)
{
    // The group is called "comment" just as in kMulti, but "multi" is 0, so the group's name does
    // not limit which classes it serves.
    stored(R"({"comment": {"textcolor": [0, 1, 0, 1]}, "name": "single", "parentstyle": "", "multi": 0})", p);
    for (const char* cls : {"comment", "message", "tother"}) {
        tstyled* b = box(cls);
        set_style(b, "single");
        EXPECT_EQ(read_colour(b, "textcolor"), kGreen) << cls;
    }
}

// Each sample is read, written, read again and written again. Equal text from both writes shows
// that nothing is lost or reordered on the way, and the parent, "multi" and the values are
// compared as well.
TEST_F(Styles, SavedFormRoundTripsWithFillKeysAscending)
{
    for (const char* json :
         {kMulti, R"({"default": {"bgfillcolor": {"type": "gradient", "color2": [0, 0, 1, 1], "angle": 90,
                                                   "color1": [1, 0, 0, 1], "color": [0, 0, 1, 1], "proportion": 0.5},
                                  "fontname": ["Lato"], "fontsize": [14]},
                      "name": "child", "parentstyle": "perclass", "multi": 0})"}) {
        t_dictionary* d = parse(json);
        t_style* s = style_fromdictionary(d);
        object_free(d);
        t_dictionary* first = dictionary_new();
        style_appendtodictionary(s, first);
        const std::string text = to_json(first);
        t_style* again = style_fromdictionary(first);
        t_dictionary* second = dictionary_new();
        style_appendtodictionary(again, second);
        EXPECT_EQ(to_json(second), text);
        EXPECT_EQ(style_getparentname(again), style_getparentname(s));
        EXPECT_EQ(style_getmulti(again), style_getmulti(s));
        EXPECT_TRUE(style_equal(s, again));
        // Only the second sample has a fill. Its keys are given out of order, starting with "type"
        // and "color2", so the ascending order in the text must come from the saving.
        if (std::string(json).find("gradient") != std::string::npos) {
            const char* order[] = {"angle", "color", "color1", "color2", "proportion", "type"};
            // Each search starts just past the key found before, so it succeeds only if the keys
            // follow each other in this order. The quotes belong to the search text, which keeps
            // "color" from matching "color1" or "color2".
            std::size_t at = 0;
            for (const char* key : order) {
                const std::size_t found = text.find(std::string("\"") + key + "\"", at);
                ASSERT_NE(found, std::string::npos) << key << " in " << text;
                at = found + 1;
            }
        }
        for (t_dictionary* x : {first, second})
            object_free(x);
        style_free(s);
        style_free(again);
    }
}

// Values holding dictionaries or arrays, plain or inside a fill, are the style's own copies: the
// dictionary read and the saved form are freed apart from it.
TEST_F(Styles, NestedValuesAreCopiedNotShared)
{
    // "tags" is a plain value and "stops" lies inside a fill; each holds one dictionary and one
    // array, so both ways of storing a value are tried with both kinds of nesting.
    t_dictionary* d = parse(R"({"default": {"tags": [{"k": 1}, [2, 3]],
                                              "bgfillcolor": {"type": "color", "stops": [{"at": 0}, [1]]}},
                                "name": "nested"})");
    t_style* s = style_fromdictionary(d);
    ASSERT_NE(s, nullptr);
    object_free(d);
    t_dictionary* saved = dictionary_new();
    style_appendtodictionary(s, saved);
    const std::string text = to_json(saved);
    EXPECT_NE(text.find("\"at\""), std::string::npos) << text;
    // The first saved form is freed before the second is made. Were its nested values shared with
    // the style, this would take them away and the second text could not match.
    object_free(saved);
    t_dictionary* again = dictionary_new();
    style_appendtodictionary(s, again);
    EXPECT_EQ(to_json(again), text);
    object_free(again);
    style_free(s);
}

TEST_F(Styles, MergingALibraryStyleKeepsItAndReportsDifferencesAt8Bits)
{
    t_style* library =
        stored(R"({"default": {"bgcolor": [0.5, 0.5, 0.5, 1]}, "name": "lib", "parentstyle": "", "multi": 0})", nullptr);
    struct Case {
        const char* colour;
        t_atom_long conflict;
    };
    // On a scale of 255, 0.5 is 127.5 and 0.5005 is about 127.6, the same step whether rounded or
    // cut, so no conflict is reported. 0.51 is about 130.1, a different step, and is reported as
    // one.
    for (const Case& c : {Case{"0.5, 0.5, 0.5, 1", 0}, Case{"0.5005, 0.5, 0.5, 1", 0}, Case{"0.51, 0.5, 0.5, 1", 1}}) {
        t_dictionary* d = parse(std::string(R"({"default": {"bgcolor": [)") + c.colour +
                                R"(]}, "name": "lib", "parentstyle": "", "multi": 0})");
        t_atom_long conflict = 0;
        style_mergetopatcher(p, d, &conflict);
        object_free(d);
        EXPECT_EQ(conflict, c.conflict) << c.colour;
        // The lookup goes through the patcher but must give the library's own object, whether or
        // not the colours differ.
        EXPECT_EQ(style_lookup(p, sym("lib")), library) << c.colour;
    }
    // A new name is stored in the patcher.
    t_dictionary* d = parse(R"({"default": {"bgcolor": [0, 0, 0, 1]}, "name": "fresh", "multi": 0})");
    t_atom_long conflict = 0;
    style_mergetopatcher(p, d, &conflict);
    object_free(d);
    EXPECT_EQ(conflict, 0);
    t_atom_long n = 0;
    symbol** names = nullptr;
    // The array of names is the caller's to free with sysmem_freeptr; the symbols in it are not
    // freed.
    style_getnames(p, &n, &names);
    // A count of one also shows that the three merges of "lib" above put nothing into the
    // patcher's table.
    ASSERT_EQ(n, 1);
    EXPECT_EQ(names[0], sym("fresh"));
    sysmem_freeptr(names);
    // A merged style belongs to the patcher alone, so a lookup in the library, with a null
    // patcher, does not find it.
    EXPECT_EQ(style_lookup(nullptr, sym("fresh")), nullptr);
}

// A patcher with styles of its own still finds the library's.
TEST_F(Styles, PatcherWithItsOwnStylesStillFindsLibraryStyles)
{
    t_style* library =
        stored(R"({"default": {"bgcolor": [1, 0, 0, 1]}, "name": "lib", "parentstyle": "", "multi": 0})", nullptr);
    // This gives the patcher a table of its own, so finding "lib" needs a step on to the library
    // after the patcher's table has no match.
    stored(R"({"default": {"bgcolor": [0, 1, 0, 1]}, "name": "own", "parentstyle": "lib", "multi": 0})", p);
    EXPECT_EQ(style_lookup(p, sym("lib")), library);
    tstyled* b = box();
    set_style(b, "lib");
    EXPECT_EQ(read_colour(b, "bgcolor"), kRed);
    // "lib" has no parent, and the box reports the empty symbol for that. "own", which does name a
    // parent, is not the style in use here.
    EXPECT_EQ(object_attr_getsym(b, sym("parentstyle")), sym(""));
    // A file's style of the library's name keeps the library's, and the difference is reported.
    t_dictionary* d = parse(R"({"default": {"bgcolor": [0, 0, 1, 1]}, "name": "lib", "parentstyle": "", "multi": 0})");
    t_atom_long conflict = 0;
    style_mergetopatcher(p, d, &conflict);
    object_free(d);
    EXPECT_EQ(conflict, 1);
    EXPECT_EQ(style_lookup(p, sym("lib")), library);
}

// A patcher without styles of its own works on the library's table: what its boxes use stays.
TEST_F(Styles, RemovingUnusedStylesOfAPatcherWithoutItsOwnKeepsTheLibrarysUsedOnes)
{
    // "base" is used by no box directly, only as the parent of "used", so it stays only if the
    // parents of used styles count as used too.
    stored(R"({"default": {"bgcolor": [1, 0, 0, 1]}, "name": "base", "multi": 0})", nullptr);
    stored(R"({"default": {"bgcolor": [1, 0, 0, 1]}, "name": "used", "parentstyle": "base", "multi": 0})", nullptr);
    stored(R"({"default": {"bgcolor": [1, 0, 0, 1]}, "name": "idle", "multi": 0})", nullptr);
    set_style(box(), "used");
    // Nothing has been stored in p, so this call works on the library's table, which is why the
    // names are then listed with a null patcher.
    style_removeunused(p, 0);
    t_atom_long n = 0;
    symbol** names = nullptr;
    style_getnames(nullptr, &n, &names);
    std::vector<std::string> left;
    for (t_atom_long i = 0; i < n; ++i)
        left.push_back(names[i]->name);
    sysmem_freeptr(names);
    EXPECT_EQ(left, (std::vector<std::string>{"base", "used"}));
}

TEST_F(Styles, PasteRemovesOnlyStylesItBroughtThatNothingUses)
{
    stored(R"({"default": {"bgcolor": [1, 0, 0, 1]}, "name": "before", "multi": 0})", p);
    // Has to run before the pasted styles are stored: what the table holds at this moment counts
    // as already there and is kept, used or not.
    jpatcher_prepastestyles(p);
    stored(R"({"default": {"bgcolor": [0, 1, 0, 1]}, "name": "used", "parentstyle": "base", "multi": 0})", p);
    // Stored after "used", which names it as parent, so the parent need not be present when its
    // child is added.
    stored(R"({"default": {"bgcolor": [0, 0, 1, 1]}, "name": "base", "multi": 0})", p);
    t_style* unused = stored(R"({"default": {"bgcolor": [0, 0, 1, 1]}, "name": "unused", "multi": 0})", p);
    set_style(box(), "used");
    jpatcher_postpastestyles(p);
    loose.push_back(unused);  // a removed entry leaves the style to its holder
    t_atom_long n = 0;
    symbol** names = nullptr;
    style_getnames(p, &n, &names);
    std::vector<std::string> left;
    for (t_atom_long i = 0; i < n; ++i)
        left.push_back(names[i]->name);
    sysmem_freeptr(names);
    // "before" has no box but was there ahead of the paste, "base" is kept as the parent of
    // "used", and "unused" is gone. The names come back sorted, not in the order they were stored.
    EXPECT_EQ(left, (std::vector<std::string>{"base", "before", "used"}));
}

TEST_F(Styles, PastedBoxKeepsTheLookItHadWhereDefinitionsDiffer)
{
    // The patcher's "s" and the source's "s" differ in bgcolor only. Blue is the same in both, and
    // is read back below through the box's textcolor.
    stored(R"({"default": {"bgcolor": [1, 0, 0, 1], "textcolor_inverse": [0, 0, 1, 1]}, "name": "s", "multi": 0})", p);
    tstyled* b = box();
    set_style(b, "s");
    t_dictionary* source =
        parse(R"({"default": {"bgcolor": [0, 1, 0, 1], "textcolor_inverse": [0, 0, 1, 1]}, "name": "s", "multi": 0})");
    // The dictionary holds the definition the box had where it came from. The box goes on naming
    // the patcher's "s", and only what differs is set on the box.
    style_applydifferences(p, b, sym("s"), source);
    object_free(source);
    EXPECT_EQ(object_attr_getsym(b, sym("style")), sym("s"));
    // Green is now the box's own value, no longer inherited, while textcolor, equal in both
    // definitions, still follows the style.
    EXPECT_EQ(object_attr_getinherited(b, sym("bgcolor")), 0);
    EXPECT_EQ(read_colour(b, "bgcolor"), kGreen);
    EXPECT_EQ(object_attr_getinherited(b, sym("textcolor")), 1);
    EXPECT_EQ(read_colour(b, "textcolor"), kBlue);
    t_atom_long n = 0;
    symbol** names = nullptr;
    style_getnames(p, &n, &names);
    EXPECT_EQ(n, 1);  // the temporary style is gone
    sysmem_freeptr(names);
}

TEST_F(Styles, GradientDefaultTakesAngleAndProportionFromTheAtomsOrTheirDefaults)
{
    struct Case {
        std::vector<double> extra;
        double angle;
        double proportion;
    };
    for (const Case& c : {Case{{}, 270, 0.39}, Case{{45, 0.7}, 45, 0.7}}) {
        // The atoms are the symbol "gradient", two colours of four numbers each, then the optional
        // angle and proportion: 9 atoms in the first case, 11 in the second.
        std::vector<atom> av(1);
        atom_setsym(&av[0], sym("gradient"));
        for (double v : {1.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 1.0})
            av.push_back(colour_atoms({v})[0]);
        for (double v : c.extra)
            av.push_back(colour_atoms({v})[0]);
        ASSERT_EQ(style_setdefaultvalue(sym("bgfillcolor"), static_cast<t_atom_long>(av.size()), av.data()), 0);
        // The call changes the caller's array: its first atom held the symbol "gradient" and now
        // holds the fill's dictionary. The array passed in must therefore be writable.
        ASSERT_EQ(atom_gettype(av.data()), atomtype_object);
        auto* fill = reinterpret_cast<t_dictionary*>(atom_getobj(av.data()));
        double angle = 0, proportion = 0;
        dictionary_getfloat(fill, sym("angle"), &angle);
        dictionary_getfloat(fill, sym("proportion"), &proportion);
        EXPECT_DOUBLE_EQ(angle, c.angle);
        EXPECT_DOUBLE_EQ(proportion, c.proportion);
        // A caller offering four atoms gets the fill's colour (its second colour).
        atom four[4];
        atom* out = four;
        // On the way in, ac tells how many atoms the caller's buffer holds, and out points at that
        // buffer.
        t_atom_long ac = 4;
        ASSERT_EQ(style_getvalueof(style_getglobal(), sym("bgfillcolor"), nullptr, sym("tstyled"), &ac, &out, nullptr), 0);
        // The third number is blue: 1 in the second colour (0, 0, 1, 1) but 0 in the first (1, 0,
        // 0, 1), so this one value tells the two apart.
        EXPECT_EQ(atom_getfloat(out + 2), 1.0);
    }
}

TEST_F(Styles, RemovingAStyleFileThatCannotBeDeletedPostsAnError)
{
    const short library = style_getlibrarypath();
    ASSERT_NE(library, 0);
    char folder[MAX_PATH_CHARS];
    ASSERT_EQ(path_toabsolutesystempath(library, "", folder), 0);
    // Placed beside the library folder, where the style name "../victim" would lead if it were
    // simply joined to the folder's path.
    const std::filesystem::path outside = std::filesystem::path(folder).parent_path() / "victim.kivstyle";
    std::ofstream(outside) << "{}";
    std::ofstream(std::filesystem::path(folder) / "kept.kivstyle") << "{}";
    struct Case {
        const char* name;
        bool error;
    };
    // "missing" has no file, "../victim" points outside the library, and "kept" has a file that
    // can be deleted. Only the first two must post an error.
    for (const Case& c : {Case{"missing", true}, Case{"../victim", true}, Case{"kept", false}}) {
        errors.lines.clear();
        stored(std::string(R"({"name": ")") + c.name + R"(", "multi": 0})", nullptr);
        // The last argument, 1, asks for the style's file to be deleted as well. The entry leaves
        // the table in all three cases, even when the file cannot be deleted.
        style_remove(nullptr, sym(c.name), 1);
        EXPECT_EQ(style_lookup(nullptr, sym(c.name)), nullptr) << c.name;
        const std::string expected = std::string("deleting style ") + c.name;
        const bool posted = std::any_of(errors.lines.begin(), errors.lines.end(),
                                        [&](const std::string& l) { return l.find(expected) != std::string::npos; });
        EXPECT_EQ(posted, c.error) << c.name;
    }
    // The error alone would not prove that the file outside the library was left in place, so the
    // disk is checked too.
    EXPECT_TRUE(std::filesystem::exists(outside));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder) / "kept.kivstyle"));
}

// Names longer than any fixed key buffer: each keeps its own style in the patcher's table.
TEST_F(Styles, LongStyleNamesDoNotShareAnEntry)
{
    // The two names share 1500 characters and differ only in the last one, so a key cut anywhere
    // before it would make them the same entry.
    const std::string stem(1500, 'n');
    for (const char* end : {"a", "b"})
        stored(R"({"default": {"bgcolor": [1, 0, 0, 1]}, "name": ")" + stem + end + R"(", "multi": 0})", p);
    for (const char* end : {"a", "b"}) {
        t_style* s = style_lookup(p, sym((stem + end).c_str()));
        ASSERT_NE(s, nullptr) << end;
        EXPECT_EQ(style_getname(s), sym((stem + end).c_str())) << end;
    }
    t_atom_long n = 0;
    symbol** names = nullptr;
    style_getnames(p, &n, &names);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(names[0], sym((stem + "a").c_str()));
    EXPECT_EQ(names[1], sym((stem + "b").c_str()));
    sysmem_freeptr(names);
}

// A fill read into four atoms gives its colour; what the fill lacks reads as 0.
TEST_F(Styles, FillWithoutAWholeColourFillsTheRestWithZeros)
{
    struct Case {
        const char* fill;
        Colour expected;
    };
    // The second fill has two of the four numbers: they are kept as 1 and 0.5, and the missing two
    // read as 0.
    for (const Case& c : {Case{R"({"type": "gradient"})", {0, 0, 0, 0}},
                          Case{R"({"type": "gradient", "color": [1, 0.5]})", {1, 0.5, 0, 0}},
                          Case{R"({"type": "gradient", "color": [1, 0.5, 0.25, 1]})", {1, 0.5, 0.25, 1}}}) {
        t_style* s = stored(std::string(R"({"default": {"bgfillcolor": )") + c.fill + R"(}, "name": "f", "multi": 0})",
                            nullptr);
        // The atoms start as symbols so that one the call leaves untouched shows up as -1 in got
        // and cannot pass for a 0.
        atom four[4];
        for (atom& a : four)
            atom_setsym(&a, sym("unset"));
        atom* out = four;
        t_atom_long ac = 4;
        ASSERT_EQ(style_getvalueof(s, sym("bgfillcolor"), nullptr, sym("tstyled"), &ac, &out, nullptr), 0) << c.fill;
        Colour got;
        for (const atom& a : four)
            got.push_back(atom_gettype(&a) == atomtype_symbol ? -1 : atom_getfloat(&a));
        EXPECT_EQ(got, c.expected) << c.fill;
        // Two such styles compare by what they show.
        t_dictionary* d = parse(std::string(R"({"default": {"bgfillcolor": )") + c.fill + R"(}, "name": "g"})");
        // The copy is named "g" while the stored style is "f", so a difference in name alone must
        // not make two styles unequal.
        t_style* same = style_fromdictionary(d);
        object_free(d);
        EXPECT_TRUE(style_equal(s, same)) << c.fill;
        style_free(same);
        // Each case stores its style under the same name, so the entry is removed before the next
        // round.
        style_remove(nullptr, sym("f"), 0);
    }
}

// The value a style's attribute falls back on (no entry for the class asked): the one under the
// first of its keys, as listing the keys gives them.
std::vector<double> first_key_value(t_style* s, symbol* name)
{
    object* sub = nullptr;
    // The values are kept by attribute first, and under each attribute by class or group. An
    // attribute the style does not have gives an empty list.
    if (dictionary_getdictionary(s->values, name, &sub) != 0 || !sub)
        return {};
    long nkeys = 0;
    symbol** keys = nullptr;
    std::vector<double> out;
    auto* d = reinterpret_cast<t_dictionary*>(sub);
    // The keys are taken in the order the dictionary lists them, which need not be the order of
    // the saved text, so the test states no order of its own.
    if (dictionary_getkeys(d, &nkeys, &keys) == 0 && nkeys > 0) {
        long n = 0;
        atom* av = nullptr;
        if (dictionary_getatoms(d, keys[0], &n, &av) == 0)
            for (long i = 0; i < n; ++i)
                out.push_back(atom_getfloat(av + i));
    }
    sysmem_freeptr(keys);
    return out;
}

TEST_F(Styles, ValueForAClassWithoutItsOwnIsTheOneUnderTheFirstKey)
{
    struct Case {
        const char* groups;  // the style's saved groups
        bool from_first_key;  // else the class's own entry or nothing
        Colour expected;      // empty: no value
    };
    // Where both groups have the attribute and neither is "tstyled", the expected colour is left
    // empty and taken from first_key_value. The fifth case has an entry for the class asked, which
    // wins over "default"; the last has no textcolor at all.
    const Case cases[] = {
        {R"("default": {"textcolor": [1, 0, 0, 1]})", true, kRed},
        {R"("comment": {"textcolor": [0, 1, 0, 1]})", true, kGreen},
        {R"("comment": {"textcolor": [0, 1, 0, 1]}, "default": {"textcolor": [1, 0, 0, 1]})", true, {}},
        {R"("default": {"textcolor": [1, 0, 0, 1]}, "message": {"textcolor": [0, 0, 1, 1]})", true, {}},
        {R"("tstyled": {"textcolor": [0, 0, 1, 1]}, "default": {"textcolor": [1, 0, 0, 1]})", false, kBlue},
        {R"("default": {"bgcolor": [1, 0, 0, 1]})", false, {}},
    };
    for (const Case& c : cases) {
        t_style* s = stored(std::string("{") + c.groups + R"(, "name": "firstkey", "parentstyle": "", "multi": 0})",
                            nullptr);
        Colour want = c.expected;
        if (c.from_first_key) {
            const std::vector<double> first = first_key_value(s, sym("textcolor"));
            if (want.empty()) {
                want = Colour(first.begin(), first.end());
                // Without this check an empty list from first_key_value could match an empty
                // result, and the case would pass with no colour read.
                EXPECT_EQ(want.size(), 4u) << c.groups;
            }
            else
                EXPECT_EQ(Colour(first.begin(), first.end()), want) << c.groups;
        }
        // A zero count and a null pointer make the call provide the array itself, unlike the
        // four-atom calls above, and the test then frees it.
        t_atom_long ac = 0;
        atom* out = nullptr;
        Colour got;
        if (style_getvalueof(s, sym("textcolor"), nullptr, sym("tstyled"), &ac, &out, nullptr) == 0)
            for (t_atom_long i = 0; i < ac; ++i)
                got.push_back(atom_getfloat(out + i));
        sysmem_freeptr(out);
        EXPECT_EQ(got, want) << c.groups;
        style_remove(nullptr, sym("firstkey"), 0);
    }
}

std::filesystem::path folder_of(short path)
{
    char name[MAX_PATH_CHARS];
    EXPECT_EQ(path_toabsolutesystempath(path, "", name), 0);
    return name;
}

TEST_F(Styles, StylesOfTheOldSharedFolderMoveIntoTheLibrary)
{
    namespace fs = std::filesystem;
    // Asked for before the old folder is filled, to have the path that later calls are compared
    // with.
    const fs::path library = folder_of(style_getlibrarypath());
    const fs::path packages = folder_of(path_systemkivfolder()) / "Packages";
    const fs::path product = packages / "Kiv";
    struct Case {
        const char* name;
        bool product_keeps_a_file;  // besides "styles"
        bool one_cannot_move;       // the library has a folder of that name
    };
    for (const Case& c : {Case{"plain", false, false}, Case{"shared", true, false}, Case{"blocked", false, true}}) {
        const std::vector<std::string> files{std::string(c.name) + "1.kivstyle", std::string(c.name) + "2.kivstyle"};
        fs::create_directories(product / "styles");
        for (const std::string& f : files)
            std::ofstream(product / "styles" / f) << R"({"name": ")" << f << "\"}";
        if (c.product_keeps_a_file)
            std::ofstream(product / "readme.txt") << "kept";
        // A folder already standing under the second file's name blocks that move, while the first
        // file can still go.
        if (c.one_cannot_move)
            fs::create_directory(library / files[1]);
        // Asking for the library's path is what moves the old files, and it does so again in each
        // round, not just the first time. The path returned must stay the same.
        EXPECT_EQ(folder_of(style_getlibrarypath()), library) << c.name;
        EXPECT_TRUE(fs::is_regular_file(library / files[0])) << c.name;
        EXPECT_EQ(fs::is_regular_file(library / files[1]), !c.one_cannot_move) << c.name;
        // The old folder goes only when everything in it was moved.
        EXPECT_EQ(fs::exists(product / "styles"), c.one_cannot_move) << c.name;
        EXPECT_EQ(fs::exists(product / "styles" / files[1]), c.one_cannot_move) << c.name;
        // The product folder goes only once it is empty: a readme or a "styles" folder left behind
        // keeps it. "Packages" above it stays in all three cases.
        EXPECT_EQ(fs::exists(product), c.product_keeps_a_file || c.one_cannot_move) << c.name;
        EXPECT_TRUE(fs::exists(packages)) << c.name;
        // Clears what the case left so that the next one starts without an old folder. The files
        // moved to the library stay there, but each case uses names of its own.
        fs::remove_all(product);
    }
}

// The old folder is a link to the library itself: nothing of the library is lost.
TEST_F(Styles, OldSharedFolderLinkedToTheLibraryLosesNothing)
{
    namespace fs = std::filesystem;
    const fs::path library = folder_of(style_getlibrarypath());
    const fs::path product = folder_of(path_systemkivfolder()) / "Packages" / "Kiv";
    std::ofstream(library / "mine.kivstyle") << R"({"name": "mine"})";
    // Only the parent folder is made here, because the link that follows needs the name "styles"
    // to be free.
    fs::create_directories(product);
    fs::create_directory_symlink(library, product / "styles");
    // Called for its effect alone. Source and target are the same folder here, so moving a file
    // onto itself or clearing the old folder through the link could lose "mine.kivstyle".
    style_getlibrarypath();
    EXPECT_TRUE(fs::is_regular_file(library / "mine.kivstyle"));
    // symlink_status looks at the link itself. A plain exists would follow it, and would report a
    // link left dangling as gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(product / "styles")));
}

}  // namespace
}  // namespace kiv::test
