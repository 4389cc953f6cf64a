// Inspector rows on probe objects: ordering, revert values, cell texts and components, basic
// promotion, views and the recent attribute lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor_layers.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/jinspector.h"
#include "kiv/path.h"
#include "kiv/registry.h"
#include "kiv/sysmem.h"

namespace {

::testing::Environment* const started = ::testing::AddGlobalTestEnvironment(new kiv::test::EditorLayers);

// Storage for the probe attributes, which are registered by their byte offset in this struct. A
// test can therefore write vals[5] directly and read it back as "count". The object header has to
// stay first, because probes are passed around as object pointers.
struct Probe {
    object ob;
    t_atom_long vals[12];
    double level;
    symbol* syms[8];
};

symbol* S(const char* s)
{
    return gensym(s);
}

// The slot picks the element of vals behind the attribute, so two names with the same slot would
// share one value. The flags matter only for "fixed", which passes attrflag_nouserset.
void add_long(kivclass* k, const char* name, int slot, long flags = 0)
{
    class_addattr(k, attr_offset_new(name, S("long"), flags, nullptr, nullptr,
                                     static_cast<t_atom_long>(offsetof(Probe, vals) + slot * sizeof(t_atom_long))));
}

// The style given here is what sets these attributes apart when the value component is chosen.
void add_sym(kivclass* k, const char* name, int slot, const char* style)
{
    class_addattr(k, attr_offset_new(name, S("symbol"), 0, nullptr, nullptr,
                                     static_cast<t_atom_long>(offsetof(Probe, syms) + slot * sizeof(symbol*))));
    class_attr_addattr_parse(k, name, "style", S("symbol"), 0, style);
}

// The value is parsed from text, so a label of two words needs its own quotes to stay one symbol.
void attrattr(kivclass* k, const char* name, const char* key, const char* type, const char* value)
{
    class_attr_addattr_parse(k, name, key, S(type), 0, value);
}

// Five ordered attributes, "varname", two box attributes ("color", "hidden") and one per
// value component case.
kivclass* probe_class()
{
    // The class is built and registered on the first call only; later calls give back the same
    // pointer.
    static kivclass* c = [] {
        kivclass* k = class_new("inspectprobe", nullptr, nullptr, sizeof(Probe), nullptr, 0, 0);
        // The three arrays run in step: index i gives the name, order and label, and also the slot
        // in vals. The labels sort differently from the orders, so a sort that looked at labels
        // first would put p_minustwo in front and be noticed.
        const char* ordered[] = {"p_two", "p_zero", "p_minusone", "p_one", "p_minustwo"};
        const char* orders[] = {"2", "0", "-1", "1", "-2"};
        const char* labels[] = {"Echo", "Delta", "Charlie", "Bravo", "Alpha"};
        for (int i = 0; i < 5; ++i) {
            add_long(k, ordered[i], i);
            attrattr(k, ordered[i], "order", "long", orders[i]);
            attrattr(k, ordered[i], "label", "symbol", labels[i]);
            // Odd indexes, p_zero and p_one, go to "#Later"; the other three go to "Behavior".
            attrattr(k, ordered[i], "category", "symbol", i % 2 ? "#Later" : "Behavior");
        }
        add_long(k, "count", 5);
        attrattr(k, "count", "style", "symbol", "\"\"");
        add_long(k, "fixed", 6, attrflag_nouserset);
        attrattr(k, "fixed", "style", "symbol", "\"\"");
        add_long(k, "color", 7);
        attrattr(k, "color", "jboxattr", "long", "1");
        add_long(k, "hidden", 8);
        attrattr(k, "hidden", "jboxattr", "long", "1");
        add_long(k, "_secret", 9);
        class_addattr(k, attr_offset_new("level", S("float64"), 0, nullptr, nullptr,
                                         static_cast<t_atom_long>(offsetof(Probe, level))));
        attrattr(k, "level", "style", "symbol", "\"\"");
        // The label shares no word with the name "level", so a test can tell which of the two was
        // sorted, shown or filtered.
        attrattr(k, "level", "label", "symbol", "\"Background Colour\"");
        add_sym(k, "varname", 0, "text_onesymbol");
        add_sym(k, "clearpath", 1, "fileclear");
        add_sym(k, "patchfile", 2, "patcher");
        add_sym(k, "scan", 3, "scanbutton");
        add_sym(k, "bigtext", 4, "text_large_stringobject");
        add_sym(k, "look", 5, "style");
        add_sym(k, "folder", 6, "filefolder");
        add_long(k, "patching_rect", 10);
        class_register(S("nobox"), k);
        return k;
    }();
    return c;
}

// The caller owns the probe; those kept in the fixture's list are freed by TearDown.
Probe* new_probe()
{
    auto* p = static_cast<Probe*>(object_alloc(probe_class()));
    // Each slot gets a symbol before any symbol attribute is read.
    for (auto& s : p->syms)
        s = S("");
    return p;
}

// Finds a row that was made before and answers null when there is none. Unlike the fixture's
// editor(), it makes nothing, so it can be used to look at the state a view left behind.
t_attreditor* jinspector_editor_for(t_jinspector_rows& rows, const char* name)
{
    void* found = nullptr;
    hashtab_lookup(rows.editors, S(name), &found);
    return static_cast<t_attreditor*>(found);
}

class InspectorRows : public ::testing::Test {
protected:
    // The recent lists belong to no single set of rows, so what an earlier test recorded would
    // still be there.
    void SetUp() override { jinspector_recent_clear(); }
    void TearDown() override
    {
        // The sort record is set without naming any rows, so it would go on steering the
        // comparisons of later tests if it were not reset.
        jinspector_setsortrecord(nullptr);
        // The rows go first, then the list they were set up with, then the probes that the list
        // names.
        jinspector_rows_free(&rows);
        if (list)
            object_free(list);
        for (Probe* p : probes)
            object_free(p);
    }
    // Rows over n new probes.
    void inspect(int n)
    {
        // The list pointer and the rows are overwritten below, so a test that calls this again has
        // to free both first.
        for (int i = 0; i < n; ++i)
            probes.push_back(new_probe());
        std::vector<object*> members;
        for (Probe* p : probes)
            members.push_back(&p->ob);
        list = objectlist_new(n, members.data());
        jinspector_rows_init(&rows, list);
    }
    // Makes a row and enters it in rows.editors. Several tests call this only for that effect and
    // drop the result.
    t_attreditor* editor(const char* name) { return attreditor_new(&rows, list, S(name), 1, 0); }
    std::string text(t_attreditor* e, const char* column)
    {
        // The text is allocated for the caller, so it is copied and freed here; a null text
        // becomes an empty string.
        char* t = jinspector_celltext(e, S(column));
        std::string out = t ? t : "";
        sysmem_freeptr(t);
        return out;
    }
    std::vector<std::string> shown(t_atom_long view)
    {
        std::vector<std::string> out;
        // The callback is a plain function pointer and cannot capture, so the result vector
        // travels through the void argument. Each shown row is recorded as "category/name" in the
        // order the view gives it.
        jinspector_selectview_rows(&rows, view,
                                   [](void* arg, symbol* category, t_attreditor* e) {
                                       static_cast<std::vector<std::string>*>(arg)->push_back(
                                           std::string(category->name) + "/" + e->name->name);
                                   },
                                   &out);
        return out;
    }

    std::vector<Probe*> probes;
    t_objectlist* list = nullptr;
    t_jinspector_rows rows{};
};

TEST_F(InspectorRows, OrdersSortPositivesThenZeroThenNegativesAndLabelsBreakTies)
{
    inspect(1);
    std::vector<t_attreditor*> all;
    for (const char* n : {"p_two", "p_zero", "p_minusone", "p_one", "p_minustwo"})
        all.push_back(editor(n));
    auto order = [&] {
        std::vector<t_attreditor*> v = all;
        // std::stable_sort needs a strict order. Asking in both directions makes two rows that
        // each accept the other count as equal, instead of each standing before the other.
        std::stable_sort(v.begin(), v.end(), [](t_attreditor* a, t_attreditor* b) {
            return attreditor_sort(a, b) && !attreditor_sort(b, a);
        });
        std::vector<std::string> names;
        for (t_attreditor* e : v)
            names.push_back(e->name->name);
        return names;
    };
    // The orders read 1, 2, 0, -1, -2: positives rise, and negatives run away from zero.
    EXPECT_EQ(order(), (std::vector<std::string>{"p_one", "p_two", "p_zero", "p_minusone", "p_minustwo"}));

    // Equal orders: labels, or raw names under the "attribute" column; the direction reverses.
    t_attreditor* level = editor("level");  // label "Background Colour"
    t_attreditor* count = editor("count");  // no label: "count"
    // Neither row has an order, so "Background Colour" is compared with "count".
    EXPECT_TRUE(attreditor_sort(level, count));
    // Under "attribute" the raw names decide, and "count" comes before "level", so the answer
    // turns round although the direction is still 1.
    t_jinspector_sortrecord byname{S("attribute"), 1};
    jinspector_setsortrecord(&byname);
    EXPECT_FALSE(attreditor_sort(level, count));
    // The "name" column goes back to the labels, and direction 0 puts "count" in front of
    // "Background Colour".
    t_jinspector_sortrecord reversed{S("name"), 0};
    jinspector_setsortrecord(&reversed);
    EXPECT_FALSE(attreditor_sort(level, count));
    EXPECT_TRUE(attreditor_sort(count, level));
}

TEST_F(InspectorRows, OneObjectGetsRevertValuesAndSeveralGetNone)
{
    inspect(1);
    // Written before the row is made, because the row takes its revert value from the object at
    // that moment.
    probes[0]->vals[5] = 7;
    t_attreditor* single = editor("count");
    ASSERT_EQ(single->revertcount, 1);
    EXPECT_EQ(atom_getlong(single->revert), 7);
    EXPECT_EQ(attreditor_changed(single), 0);
    object_attr_setlong(probes[0], S("count"), 8);
    EXPECT_EQ(attreditor_changed(single), 1);
    // Setting the old value again clears the change: the value is compared with the revert value,
    // and the number of sets does not count.
    object_attr_setlong(probes[0], S("count"), 7);
    EXPECT_EQ(attreditor_changed(single), 0);
    EXPECT_TRUE(editor("varname")->basic);
    EXPECT_FALSE(single->basic);

    // The single-object rows have to go before their list is replaced; the pointer in single is
    // dead from here on.
    jinspector_rows_free(&rows);
    object_free(list);
    list = nullptr;
    inspect(1);  // a second probe: the list now holds two
    // The list is built anew over both probes. The rows still point to the freed one, so
    // rows.inspectees has to be set again before a row is made.
    std::vector<object*> both{reinterpret_cast<object*>(probes[0]), reinterpret_cast<object*>(probes[1])};
    object_free(list);
    list = objectlist_new(2, both.data());
    rows.inspectees = list;
    t_attreditor* several = editor("count");
    // With no revert value to compare against, a row over several objects reports no change.
    EXPECT_EQ(several->revertcount, 0);
    EXPECT_EQ(several->hasprototype, 0);
    EXPECT_EQ(attreditor_changed(several), 0);
    EXPECT_TRUE(editor("varname")->basic);
}

TEST_F(InspectorRows, ClueWithoutReferenceInformationSaysSo)
{
    inspect(1);
    symbol* title = nullptr;
    symbol* description = nullptr;
    symbol* digest = nullptr;
    // The call fails, yet it still fills in the title, from the label, and a description that can
    // be shown.
    EXPECT_EQ(attreditor_cluefromobjref(editor("level"), &title, &description, &digest), -1);
    EXPECT_EQ(description, S("No reference description available"));
    EXPECT_EQ(title, S("Background Colour"));
}

TEST_F(InspectorRows, CellTextsShowFrozenValuesHiddenNamesAndColours)
{
    inspect(1);
    probes[0]->vals[5] = 3;
    t_attreditor* count = editor("count");
    EXPECT_EQ(text(count, "name"), "count");
    EXPECT_EQ(text(count, "value"), "3");
    EXPECT_EQ(jinspector_name_textcolorname(count), S("kivwindow_posttext"));
    // Freezing keeps the value of that moment, 3. The later set to 4 shows in the value column,
    // while the name column goes on showing the frozen 3 in braces.
    ASSERT_EQ(object_attr_freeze(probes[0], S("count"), 1), 0);
    object_attr_setlong(probes[0], S("count"), 4);
    EXPECT_EQ(text(count, "name"), "count {3}");
    EXPECT_EQ(text(count, "value"), "4");
    EXPECT_EQ(jinspector_name_textcolorname(count), S("iceice"));
    // The attribute is still frozen here, so this also shows that the disabled colour wins over
    // the frozen one.
    object_attr_setdisabled(probes[0], S("count"), 1);
    EXPECT_EQ(jinspector_name_textcolorname(count), S("inspector_disabled_text"));

    EXPECT_EQ(text(editor("_secret"), "attrname"), "(hidden)");
    EXPECT_EQ(text(editor("count"), "attrname"), "count");
    EXPECT_EQ(text(editor("count"), "tool"), "");
}

TEST_F(InspectorRows, UnsavedAttributesGetTextStyleTwoWhenAsked)
{
    inspect(1);
    t_attreditor* plain = editor("count");
    t_attreditor* boxattr = editor("color");  // "jboxattr": saved with the box
    EXPECT_EQ(jinspector_name_textstyle(plain, 0), 0);
    // Set on the shared rows after both editors were made; the style is worked out at each call,
    // so existing rows follow it.
    rows.showsaveable = 1;
    EXPECT_EQ(jinspector_name_textstyle(plain, 0), 2);
    EXPECT_EQ(jinspector_name_textstyle(boxattr, 0), 0);
    // A frozen value is saved as well, so "count" loses the mark that it had two lines above.
    object_attr_freeze(probes[0], S("count"), 1);
    EXPECT_EQ(jinspector_name_textstyle(plain, 0), 0);
}

TEST_F(InspectorRows, ValueComponentFollowsTheEditorType)
{
    inspect(1);
    // "count" and "fixed" have the same type and style and differ only in attrflag_nouserset,
    // which changes both the kind and the options. "p_one" has no style of its own and gets the
    // same component as "count".
    const struct {
        const char* attr;
        t_atom_long kind;
        t_atom_ulong options;
    } cases[] = {
        {"clearpath", 2, 0x10009}, {"patchfile", 2, 0x19},      {"folder", 2, 0x19},
        {"scan", 2, 0x20408},      {"bigtext", 2, 0x4448},      {"look", 5, 72},
        {"count", 2, 0x200},       {"level", 2, 0x100},         {"fixed", 0, 0x1000},
        {"varname", 2, 1},         {"p_one", 2, 0x200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attr);
        // Starts at -1 because 0 is a real answer, the one for "fixed".
        t_atom_long kind = -1;
        t_atom_ulong options = 0;
        jinspector_value_rowcomponent(editor(c.attr), &kind, &options);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(options, c.options);
    }
    t_attreditor* count = editor("count");
    object_attr_setdisabled(probes[0], S("count"), 1);
    t_atom_long kind = 0;
    t_atom_ulong options = 0;
    jinspector_value_rowcomponent(count, &kind, &options);
    // The options of an enabled "count", 0x200, with 0x1000 added: the same bit that "fixed"
    // carries.
    EXPECT_EQ(options, 0x1200u);
}

TEST_F(InspectorRows, FileTypesFollowTheRecordedFileEditor)
{
    inspect(1);
    t_attreditor* folder = editor("folder");
    t_atom_long count = -1;
    t_fourcc* types = nullptr;
    char flag = 0;
    jinspector_cellfiletypes(folder, &count, &types, &flag);
    EXPECT_EQ(count, 0);  // nothing recorded before the component is chosen
    t_atom_long kind = 0;
    t_atom_ulong options = 0;
    // Called for its side effect: choosing the component records the file editor that the next
    // question about file types depends on. The kind and options are not looked at.
    jinspector_value_rowcomponent(folder, &kind, &options);
    jinspector_cellfiletypes(folder, &count, &types, &flag);
    ASSERT_EQ(count, 1);
    // The four characters are packed with the first in the highest byte, giving 0x666F6C64.
    EXPECT_EQ(types[0], static_cast<t_fourcc>('f' << 24 | 'o' << 16 | 'l' << 8 | 'd'));
    EXPECT_EQ(flag, 1);
    // The array was allocated for the caller.
    sysmem_freeptr(types);
}

TEST_F(InspectorRows, BasicPromotionDependsOnHowManyAreBasicOrExclusive)
{
    inspect(1);
    // Three basic already: nothing is promoted, not even the common names.
    for (const char* n : {"p_one", "p_two", "p_zero"})
        editor(n)->basic = 1;
    // Made after the three basic rows; it would be a candidate for promotion if fewer rows were
    // basic.
    t_attreditor* exclusive = editor("count");
    t_attreditor* hidden = editor("hidden");
    jinspector_analyzeattributes(&rows);
    EXPECT_FALSE(exclusive->basic);
    EXPECT_FALSE(hidden->basic);

    // One basic (a common row) and five exclusive: the first four in row order become basic;
    // more than two exclusive stop the common names.
    jinspector_rows_free(&rows);
    // Starting again with empty rows over the same list. All earlier row pointers are dead, which
    // is why hidden is fetched anew.
    jinspector_rows_init(&rows, list);
    hidden = editor("hidden");
    hidden->basic = 1;
    // Row order is the order of making, and a braced list is evaluated from left to right. These
    // four therefore come before p_minusone, which is made next and is the one left out.
    std::vector<t_attreditor*> first_four{editor("p_one"), editor("p_two"), editor("p_zero"), editor("count")};
    t_attreditor* fifth = editor("p_minusone");
    t_attreditor* color = editor("color");
    jinspector_analyzeattributes(&rows);
    for (t_attreditor* e : first_four)
        EXPECT_TRUE(e->basic) << e->name->name;
    EXPECT_FALSE(fifth->basic);
    EXPECT_FALSE(color->basic);

    // Two exclusive: the common names are promoted too.
    jinspector_rows_free(&rows);
    jinspector_rows_init(&rows, list);
    // These two are the exclusive rows. "hidden" and "color" are box attributes and do not count
    // as exclusive, so the total stays at two.
    editor("p_one");
    editor("p_two");
    hidden = editor("hidden");
    color = editor("color");
    jinspector_analyzeattributes(&rows);
    EXPECT_TRUE(hidden->basic);
    EXPECT_TRUE(color->basic);
}

TEST_F(InspectorRows, CategoriesWithHashSortLastAndIconNamesLoseTheirSuffix)
{
    // A plain character comparison would put '#' in front of any letter, so the hash has to be
    // tested before the names are compared.
    EXPECT_TRUE(jinspector_category_before(S("Zeta"), S("#Alpha")));
    EXPECT_FALSE(jinspector_category_before(S("#Alpha"), S("Zeta")));
    EXPECT_TRUE(jinspector_category_before(S("#Alpha"), S("#Beta")));
    EXPECT_TRUE(jinspector_category_before(S("Alpha"), S("Beta")));
    t_atom_long icon = -1;
    // A category without a suffix loses its hash and has no icon. "#audio.svg" keeps the hash,
    // loses ".svg" and sets the icon flag.
    EXPECT_EQ(jinspector_section_title(S("#Later"), &icon), S("Later"));
    EXPECT_EQ(icon, 0);
    EXPECT_EQ(jinspector_section_title(S("#audio.svg"), &icon), S("#audio"));
    EXPECT_EQ(icon, 1);
}

TEST_F(InspectorRows, AllViewGroupsRowsByCategoryAndTheFilterIgnoresCase)
{
    inspect(1);
    for (const char* n : {"p_two", "p_zero", "p_one", "level"})
        editor(n);
    // "level" has no category and is grouped under the class name. Within "#Later", p_one with
    // order 1 comes before p_zero with order 0, although it was made later.
    EXPECT_EQ(shown(3), (std::vector<std::string>{"Behavior/p_two", "inspectprobe/level", "#Later/p_one",
                                                  "#Later/p_zero"}));
    EXPECT_EQ(rows.viewname, S("All"));
    rows.filtertext = S("COL");  // matches the label "Background Colour" and no name
    EXPECT_EQ(shown(3), (std::vector<std::string>{"inspectprobe/level"}));
    // A row that is filtered out stays in the table with its shown flag cleared. It is looked up
    // here, not made, so that the flag left by the view is the one read.
    EXPECT_FALSE(jinspector_editor_for(rows, "p_two")->shown);
    // The label of p_two is "Echo", so this match can only come from the raw name; the filter
    // looks at both.
    rows.filtertext = S("TWO");
    EXPECT_EQ(shown(3), (std::vector<std::string>{"Behavior/p_two"}));
}

TEST_F(InspectorRows, RecentViewShowsRecentNamesButNeverThePatchingRectangle)
{
    inspect(1);
    for (const char* n : {"patching_rect", "count", "level", "color"})
        editor(n);
    object* o = reinterpret_cast<object*>(probes[0]);
    jinspector_addrecent(o, S("patching_rect"), 0);
    jinspector_addrecent(o, S("count"), 0);
    jinspector_addrecent(o, S("color"), 1);
    // "_secret" is offered as recent but has no row here, so the view has nothing to show for it.
    jinspector_addrecent(o, S("_secret"), 0);
    // Names from the box list and from the class list appear together. They are sorted as rows and
    // not by time: "count" was recorded before "color" but follows it.
    EXPECT_EQ(shown(2), (std::vector<std::string>{"inspectprobe/color", "inspectprobe/count"}));
    EXPECT_FALSE(jinspector_isrecent(S("inspectprobe"), S("level"), 0));
}

// A null class name asks for the box attribute list, any other for the list of that class. The
// caller frees the array of names but not the symbols in it.
std::vector<std::string> recent(symbol* classname)
{
    t_atom_long n = 0;
    symbol** names = nullptr;
    jinspector_recentnames(classname, &n, &names);
    std::vector<std::string> out;
    for (t_atom_long i = 0; i < n; ++i)
        out.push_back(names[i]->name);
    sysmem_freeptr(names);
    return out;
}

TEST_F(InspectorRows, RecentListsRoundTripThroughThePreferencesFileNewestFirst)
{
    inspect(1);
    object* o = reinterpret_cast<object*>(probes[0]);
    // Five names go into a list that holds four, so p_one, the oldest, drops out.
    for (const char* n : {"p_one", "p_two", "p_zero", "p_minusone", "color"})
        jinspector_addrecent(o, S(n), 1);
    // Thirteen adds go into a list that holds ten. The last ten remain, newest first, so p_two and
    // p_zero are gone and p_one is there because of its second add.
    for (const char* n : {"p_one", "p_two", "p_zero", "p_minusone", "p_minustwo", "count", "fixed", "color",
                          "hidden", "level", "varname", "scan", "p_one"})
        jinspector_addrecent(o, S(n), 0);
    const std::vector<std::string> box{"color", "p_minusone", "p_zero", "p_two"};
    const std::vector<std::string> cls{"p_one", "scan",  "varname", "level",      "hidden",
                                       "color", "fixed", "count",   "p_minustwo", "p_minusone"};
    ASSERT_EQ(recent(nullptr), box);
    ASSERT_EQ(recent(S("inspectprobe")), cls);

    // mkdtemp writes the final name over the X characters, so this has to be a writable array; it
    // is used as the folder's path afterwards.
    char tmpl[] = "/tmp/kiv_recent_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    short folder = 0;
    char name[MAX_FILENAME_CHARS];
    ASSERT_EQ(path_frompathname(tmpl, &folder, name), 0);
    // Code 2 writes the lists to the folder and code 1, used below, reads them back.
    jinspector_preferences(2, folder);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(tmpl) / "inspector_recent.kivpref"));
    // Without this the lists still in memory would pass for the ones read from the file.
    jinspector_recent_clear();
    EXPECT_TRUE(recent(nullptr).empty());
    jinspector_preferences(7, folder);  // other codes do nothing
    EXPECT_TRUE(recent(nullptr).empty());
    jinspector_preferences(1, folder);
    EXPECT_EQ(recent(nullptr), box);
    EXPECT_EQ(recent(S("inspectprobe")), cls);
    std::filesystem::remove_all(tmpl);
}

// A damaged or oversized file loads nothing it cannot hold: the lists keep their limits.
TEST_F(InspectorRows, ARecentFileThatIsDamagedOrHugeKeepsTheLimits)
{
    // Builds a JSON array of 20000 names, each followed by its number, and ends it with a nested
    // dictionary and a fraction, so that entries which are not names are mixed in.
    std::string many = "[";
    for (int i = 0; i < 20000; ++i)
        many += (i ? ",\"n" : "\"n") + std::to_string(i) + "\", " + std::to_string(i);
    many += ", {\"deep\": [1, 2]}, 1.5]";
    // box and cls are the list lengths expected after loading, for the box attributes and for
    // "inspectprobe". The huge case ends at 4 and 10, the same limits that adding names one by one
    // runs into.
    struct Case {
        const char* what;
        std::string text;
        size_t box;
        size_t cls;
    } cases[] = {
        {"malformed", "{\"jboxattr\": [\"color\"", 0, 0},
        {"empty", "", 0, 0},
        {"not a dictionary", "[1, 2, 3]", 0, 0},
        {"huge lists", "{\"jboxattr\": " + many + ", \"inspectprobe\": " + many + "}", 4, 10},
    };
    char tmpl[] = "/tmp/kiv_recent_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    short folder = 0;
    char name[MAX_FILENAME_CHARS];
    ASSERT_EQ(path_frompathname(tmpl, &folder, name), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from empty lists, so a load that does nothing really shows as 0.
        jinspector_recent_clear();
        // The stream is a temporary and is closed at the end of this statement, so the text is on
        // disk before it is read back. Opening it also cuts off what the previous case wrote.
        std::ofstream(std::filesystem::path(tmpl) / "inspector_recent.kivpref", std::ios::binary) << c.text;
        jinspector_preferences(1, folder);
        EXPECT_EQ(recent(nullptr).size(), c.box);
        EXPECT_EQ(recent(S("inspectprobe")).size(), c.cls);
    }
    // The last case leaves full lists behind, which are shared beyond this test.
    jinspector_recent_clear();
    std::filesystem::remove_all(tmpl);
}

}  // namespace
