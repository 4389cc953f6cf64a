// The data view object: defaults, columns, setters and their notices, suspended notices, the
// settings a new component receives, and saving column widths.
#include <functional>

#include "dataview_fixture.h"
#include "kiv/dictionary.h"

namespace {

using kiv::test::DataView;
using kiv::test::RecordingView;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Collects the column names by index, from 0 up to the current count, so a test can compare the
// whole column order as one list. Each column's name symbol is dereferenced, so every column must
// have been added with a name.
std::vector<std::string> column_names(t_jdataview* dv)
{
    std::vector<std::string> out;
    for (t_atom_long i = 0; i < jdataview_getnumcolumns(dv); ++i)
        out.push_back(jcolumn_getname(jdataview_getnthcolumn(dv, i))->name);
    return out;
}

TEST_F(DataView, NewDataViewHasItsDefaults)
{
    // The count has to hold before the section at index 0 is fetched, because every check on s
    // below would otherwise run without a section.
    ASSERT_EQ(jdataview_numsections(dv), 1);
    t_jdataview_section* s = jdataview_getnthsection(dv, 0);
    EXPECT_STREQ(jdataview_section_getname(dv, s)->name, "default");
    EXPECT_TRUE(jdataview_section_isopen(dv, s));
    EXPECT_FALSE(jdataview_section_headervisible(dv, s));
    EXPECT_EQ(jdataview_getheight(dv), 18);
    // Asks for the height by message name as well, which takes a path other than the direct call.
    // The answer comes back in a pointer-sized value, hence the cast before it is compared with
    // 18.
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(dv, gensym("getheight"))), 18);
    EXPECT_EQ(jdataview_getfontsize(dv), 14);
    EXPECT_EQ(jdataview_getcolumnheaderheight(dv), 22);
    EXPECT_TRUE(jdataview_getdrawgrid(dv));
    EXPECT_TRUE(jdataview_getkeyfocusable(dv));
    EXPECT_TRUE(dv->showvscroll);
    EXPECT_TRUE(dv->showhscroll);
    t_jrgba border{};
    EXPECT_EQ(jdataview_getbordercolor(dv, &border), 0);
    // The start value -1 differs from both insets, so a getter that wrote nothing, or swapped top
    // and bottom, would be noticed.
    t_atom_long top = -1, bottom = -1;
    jdataview_setrowinset(dv, 3, 5);
    jdataview_getrowinset(dv, &top, &bottom);
    EXPECT_EQ(top, 3);
    EXPECT_EQ(bottom, 5);
}

// Ids count on from the last one made in the process, whichever data view made it.
TEST_F(DataView, ColumnIdsGrowAcrossDataViews)
{
    t_jcolumn* a = jdataview_addcolumn(dv, gensym("a"), nullptr);
    // Other tests may already have made columns in this process, so the id of the first column
    // serves as the base and only differences from it are checked.
    const t_atom_long first = jcolumn_getid(a);
    ASSERT_GE(first, 1);
    auto* other = static_cast<t_jdataview*>(jdataview_new());
    t_jcolumn* b = jdataview_addcolumn(other, gensym("a"), nullptr);
    // The column is deleted before the next one is made, so that its id would be free if ids were
    // reused. With first = 7, b gets 8 and c gets 9, although 7 is no longer in use.
    jdataview_deletecolumn(dv, a);
    t_jcolumn* c = jdataview_addcolumn(dv, gensym("a"), nullptr);
    EXPECT_EQ(jcolumn_getid(b), first + 1);
    EXPECT_EQ(jcolumn_getid(c), first + 2);  // never reused
    EXPECT_EQ(jdataview_id2column(dv, first + 2), c);
    EXPECT_EQ(jdataview_id2column(dv, first), nullptr);
    EXPECT_EQ(jdataview_colname2id(other, gensym("a")), first + 1);
    // An unknown name gives -1, which cannot be mistaken for a column because ids start at 1.
    EXPECT_EQ(jdataview_colname2id(other, gensym("b")), -1);
    object_free(other);
}

// Runs in a process of its own (fresh_process.txt): the ids are counted for the whole process.
TEST_F(DataView, FirstColumnEverMadeHasIdOne)
{
    EXPECT_EQ(jcolumn_getid(jdataview_addcolumn(dv, gensym("first"), nullptr)), 1);
}

// The position is worked out from the name given at the time of adding, and that name can be read
// back from the column afterwards.
TEST_F(DataView, ColumnsGoBeforeTheNamedColumnOrAtTheEnd)
{
    jdataview_addcolumn(dv, gensym("a"), nullptr);
    jdataview_addcolumn(dv, gensym("b"), nullptr);
    // No column is called "nosuch", so c is appended just as it would be with a null name. Then d
    // goes in front of b, which gives a, d, b, c.
    jdataview_addcolumn(dv, gensym("c"), gensym("nosuch"));
    t_jcolumn* d = jdataview_addcolumn(dv, gensym("d"), gensym("b"));
    EXPECT_THAT(column_names(dv), ElementsAre("a", "d", "b", "c"));
    EXPECT_EQ(jcolumn_getinsertbefore(d), gensym("b"));

    // The remembered neighbour is the column that held the target index before the move. In a, d,
    // b, c index 3 is c, so "c" is recorded even though d ends up behind it.
    jdataview_movecolumn(dv, d, 3);
    EXPECT_THAT(column_names(dv), ElementsAre("a", "b", "c", "d"));
    EXPECT_EQ(jcolumn_getinsertbefore(d), gensym("c"));
    // Index 9 lies past the last column, so there is no neighbour to record and the name becomes
    // null.
    jdataview_movecolumn(dv, d, 9);
    EXPECT_EQ(jcolumn_getinsertbefore(d), nullptr);
}

// One row of the setter table. The action receives both the data view and a column and uses
// whichever it needs. The notices are the complete list expected, in order, so an empty list means
// that the setter must stay silent.
struct SetterCase {
    const char* what;
    std::function<void(t_jdataview*, t_jcolumn*)> act;
    std::vector<std::string> notices;
};

TEST_F(DataView, SettersSendTheirNotice)
{
    // The values labelled "same" are those of a new column or data view: width and minimum 50,
    // height 18, font size 14. Column setters compare first and send nothing when the value stays,
    // and flags are compared as true or false, so 2 equals 1. The height and font size of the data
    // view are announced even when they are unchanged.
    const std::vector<SetterCase> cases{
        SetterCase{"same width", [](t_jdataview*, t_jcolumn* c) { jcolumn_setwidth(c, 50); }, {}},
        SetterCase{"new width", [](t_jdataview*, t_jcolumn* c) { jcolumn_setwidth(c, 60); }, {"columnwidthchanged"}},
        SetterCase{"same height", [](t_jdataview* d, t_jcolumn*) { jdataview_setheight(d, 18); }, {"rowheightchanged"}},
        SetterCase{"same font size", [](t_jdataview* d, t_jcolumn*) { jdataview_setfontsize(d, 14); }, {"fontsizechanged"}},
        SetterCase{"sortable 2 is still sortable", [](t_jdataview*, t_jcolumn* c) { jcolumn_setsortable(c, 2); }, {}},
        SetterCase{"not sortable", [](t_jdataview*, t_jcolumn* c) { jcolumn_setsortable(c, 0); }, {"sortablechanged"}},
        SetterCase{"visible stays", [](t_jdataview*, t_jcolumn* c) { jcolumn_setvisible(c, 1); }, {}},
        SetterCase{"hidden", [](t_jdataview*, t_jcolumn* c) { jcolumn_setvisible(c, 0); }, {"visibilitychanged"}},
        SetterCase{"same minimum", [](t_jdataview*, t_jcolumn* c) { jcolumn_setminwidth(c, 50); }, {}},
        SetterCase{"new maximum", [](t_jdataview*, t_jcolumn* c) { jcolumn_setmaxwidth(c, 90); }, {"columnminmaxchanged"}},
        SetterCase{"label", [](t_jdataview*, t_jcolumn* c) { jcolumn_setlabel(c, gensym("A")); }, {"columnnamechanged"}},
        SetterCase{"check box sends nothing", [](t_jdataview*, t_jcolumn* c) { jcolumn_setcheckbox(c, gensym("v")); }, {}},
        SetterCase{"hidden column added", [](t_jdataview* d, t_jcolumn*) { jdataview_addcolumn_hidden(d, gensym("h"), nullptr); },
                   {"columnadded_hidden"}},
        SetterCase{"show hidden", [](t_jdataview* d, t_jcolumn*) { object_method(d, gensym("showhidden")); }, {"showallcolumns"}},
        SetterCase{"border colour", [](t_jdataview* d, t_jcolumn*) {
                       t_jrgba red{1, 0, 0, 1};
                           jdataview_setbordercolor(d, &red);
                       }, {"borderchanged"}}};
    for (const SetterCase& k : cases) {
        SCOPED_TRACE(k.what);
        // Every case counts on the default values, so it needs a fresh data view. A width of 60 or
        // a hidden column left over from an earlier case would turn a "same" case into a change,
        // or the reverse.
        renew();
        // The column is added before the view is attached, so that adding it does not appear among
        // the recorded notices.
        t_jcolumn* c = jdataview_addcolumn(dv, gensym("a"), nullptr);
        // The view from show() starts with an empty record: the settings sent to a new component
        // are not in it. That is why the list can be compared in full.
        RecordingView* v = show();
        k.act(dv, c);
        EXPECT_EQ(v->notices(), k.notices);
    }
}

// The check box message switches the column to component 1 and makes it numeric, and a null
// message takes both back. The numeric flag matters beyond display, since numeric columns are
// sorted by value and not by text.
TEST_F(DataView, CheckBoxColumnIsNumericUntilCleared)
{
    t_jcolumn* c = jdataview_addcolumn(dv, gensym("on"), nullptr);
    jcolumn_setcheckbox(c, gensym("setvalue"));
    EXPECT_EQ(jcolumn_getcomponent(c), 1);
    EXPECT_TRUE(jcolumn_getnumeric(c));
    jcolumn_setcheckbox(c, nullptr);
    EXPECT_EQ(jcolumn_getcomponent(c), 0);
    EXPECT_FALSE(jcolumn_getnumeric(c));
}

// Suspending holds back the notices but not the changes. A single "init" at the end stands for all
// that was done in between.
TEST_F(DataView, SuspendedSetUpSendsOnlyInit)
{
    RecordingView* v = show();
    jdataview_init_nonotify_begin(dv);
    for (int i = 0; i < 10; ++i)
        jdataview_addcolumn(dv, gensym(("c" + std::to_string(i)).c_str()), nullptr);
    // Outside the suspension this call alone would send "rowheightchanged".
    jdataview_setheight(dv, 20);
    EXPECT_THAT(v->notices(), IsEmpty());
    jdataview_init_nonotify_end(dv);
    EXPECT_THAT(v->notices(), ElementsAre("init"));
    // The columns were really added while the notices were held back, so a component that hears
    // "init" has to read the whole state again.
    EXPECT_EQ(jdataview_getnumcolumns(dv), 10);
}

// Attaching a component sends it the current settings one by one and the waiting sort last. The
// sort was requested before any component existed, so the data view had to remember it.
TEST_F(DataView, NewComponentReceivesTheSettingsAndThePendingSort)
{
    jdataview_addcolumn(dv, gensym("name"), nullptr);
    jdataview_setusecharheightfont(dv, 1);
    // The suspension is not ended in this test. The settings for a new component are sent to it
    // all the same.
    jdataview_init_nonotify_begin(dv);
    jdataview_sortcolumn(dv, gensym("name"), 0);
    object* pv = patcherview();
    // The box is only stored and compared as a pointer, so the address of any object will do. It
    // must not be dereferenced.
    auto* box = reinterpret_cast<object*>(&made);
    jdataview_patchervis(dv, pv, box);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->getPatcherView(), pv);
    // The test's patcher view records what it was given: the box passed in and the component that
    // was placed in it.
    EXPECT_EQ(reinterpret_cast<kiv::test::dvpatcherview*>(pv)->box, box);
    EXPECT_EQ(reinterpret_cast<kiv::test::dvpatcherview*>(pv)->contained, made[0]);
    // The full order is checked. "sortcolumn" has to be last, and the checks with back() here and
    // in the next test rely on that. "borderchanged" is sent although no border colour was set.
    EXPECT_THAT(made[0]->notices(),
                ElementsAre("usecharheight", "patchervis", "rowheightchanged", "fontnamechanged", "fontsizechanged",
                            "canselectchanged", "update", "keyfocuschanged", "borderchanged", "sortcolumn"));
    EXPECT_EQ(made[0]->heard.back().data, jdataview_getnamedcolumn(dv, gensym("name")));
    // The direction is noted on the column when the sort is requested, before a component has
    // acted on it.
    EXPECT_EQ(jcolumn_getsortdirection(jdataview_getnamedcolumn(dv, gensym("name"))), 0);

    // The pending sort goes to the first component only.
    jdataview_patchervis(dv, patcherview(), nullptr);
    EXPECT_NE(made[1]->notices().back(), "sortcolumn");
}

// The waiting sort is kept as a pointer to the column. Deleting the column must clear it, or the
// next component would be handed a column that no longer exists.
TEST_F(DataView, DeletedPendingSortColumnIsNotHandedOver)
{
    jdataview_addcolumn(dv, gensym("name"), nullptr);
    jdataview_sortcolumn(dv, gensym("name"), 1);
    jdataview_colname_delete(dv, gensym("name"));
    jdataview_patchervis(dv, patcherview(), nullptr);
    EXPECT_NE(made[0]->notices().back(), "sortcolumn");
}

TEST_F(DataView, DeletingAColumnTellsTheComponentsFirst)
{
    t_jcolumn* c = jdataview_addcolumn(dv, gensym("a"), nullptr);
    jdataview_addcolumn(dv, gensym("b"), nullptr);
    RecordingView* v = show();
    jdataview_colname_delete(dv, gensym("a"));
    ASSERT_THAT(v->notices(), ElementsAre("columndeleted"));
    // Only the address is compared. The column has been deleted by now, so c must not be
    // dereferenced here.
    EXPECT_EQ(v->heard[0].data, c);
    EXPECT_EQ(jdataview_getnumcolumns(dv), 1);
    EXPECT_EQ(jdataview_getnamedcolumn(dv, gensym("a")), nullptr);
    // A successful delete prints nothing, so the single line expected below comes from the unknown
    // name alone.
    EXPECT_THAT(console.lines, IsEmpty());

    jdataview_colname_delete(dv, gensym("nosuch"));
    EXPECT_THAT(console.lines, ElementsAre("jdataview: no column nosuch to delete"));
    EXPECT_EQ(jdataview_getnumcolumns(dv), 1);
}

// A saved width of 0 means hidden, so one number per column holds both width and visibility. The
// width a hidden column had is not saved.
TEST_F(DataView, SavedWidthsHoldZeroForHiddenColumnsAndRestoreHidesThem)
{
    t_jcolumn* a = jdataview_addcolumn(dv, gensym("a"), nullptr);
    t_jcolumn* b = jdataview_addcolumn(dv, gensym("b"), nullptr);
    jcolumn_setwidth(a, 80);
    jcolumn_setvisible(b, 0);
    RecordingView* v = show();

    // The call makes the dictionary and stores it in the null pointer. The caller owns it
    // afterwards and frees it at the end.
    t_dictionary* saved = nullptr;
    jdataview_savecolumnwidths(dv, &saved);
    ASSERT_NE(saved, nullptr);
    // Starting from -1 shows that the 0 for b was read from the dictionary and is not a leftover.
    t_atom_long wa = -1, wb = -1;
    EXPECT_EQ(dictionary_getlong(saved, gensym("a"), &wa), 0);
    EXPECT_EQ(dictionary_getlong(saved, gensym("b"), &wb), 0);
    EXPECT_EQ(wa, 80);
    EXPECT_EQ(wb, 0);

    // Back to both shown, then the saved widths restored.
    jcolumn_setvisible(b, 1);
    // The width must differ from the saved 80, or restoring it would send no notice.
    jcolumn_setwidth(a, 50);
    // An entry for a column that does not exist must be skipped: restoring yields exactly two
    // notices, one for a and one for b.
    dictionary_appendlong(saved, gensym("nosuch"), 10);
    // Drops the notices caused by the two setters above, leaving only those of the restore.
    v->heard.clear();
    jdataview_restorecolumnwidths(dv, saved);
    EXPECT_FALSE(jcolumn_getvisible(b));
    EXPECT_EQ(jcolumn_getwidth(a), 80);
    EXPECT_THAT(v->notices(), ElementsAre("columnwidthchanged", "visibilitychanged"));

    // A non-zero width shows a hidden column and sets a different width.
    t_dictionary* shown = dictionary_new();
    // Only b is named. Column a, missing from the dictionary, is left as it is and causes no
    // notice.
    dictionary_appendlong(shown, gensym("b"), 70);
    v->heard.clear();
    jdataview_restorecolumnwidths(dv, shown);
    EXPECT_TRUE(jcolumn_getvisible(b));
    EXPECT_EQ(jcolumn_getwidth(b), 70);
    // The column is shown first and then widened from 50 to 70, the reverse of the order in which
    // a reader might expect the two notices.
    EXPECT_THAT(v->notices(), ElementsAre("visibilitychanged", "columnwidthchanged"));
    object_free(shown);
    object_free(saved);
}

// With no component attached the caller still receives a dictionary to free, but it has no
// entries, although a column exists.
TEST_F(DataView, WithoutAViewSavedWidthsAreEmpty)
{
    jdataview_addcolumn(dv, gensym("a"), nullptr);
    t_dictionary* saved = nullptr;
    jdataview_savecolumnwidths(dv, &saved);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(dictionary_getentrycount(saved), 0);
    object_free(saved);
}

TEST_F(DataView, RemovedComponentHearsNoMore)
{
    RecordingView* first = show();
    RecordingView* second = show();
    // A component is found by the patcher view it belongs to, so removing one leaves the others of
    // the same data view attached.
    jdataview_patcherinvis(dv, first->getPatcherView());
    jdataview_setheight(dv, 30);
    EXPECT_THAT(second->notices(), ElementsAre("rowheightchanged"));
}

}  // namespace
