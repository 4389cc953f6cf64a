// The data view's table: each change notice's action, refresh and repaint, what is passed on
// to the data view's clients, and the header columns it mirrors.
#include "table_fixture.h"

namespace kiv::test {
namespace {

using kiv::toolkit::DataViewComponent;

// Picks what a case hands over as the notice's data pointer: the column a, a cell description, the
// second row, or null for none.
enum class Data { none, column, cell, row };

// The counts are exact, not minimums: one notice must cause precisely this many updates and
// repaints. When passedOn is true the recorded list must hold the notice's name once and nothing
// else.
struct NoticeCase {
    const char* name;
    Data data;
    int updates;
    int repaints;
    bool passedOn;
};

// Runs the notices one at a time against the table show() returns. The counters are not reset
// here, so each case relies on show() giving a table whose counts start at zero.
TEST_F(Table, EachNoticeRefreshesRepaintsAndIsPassedOnAsItsRowSays)
{
    // Close pairs are worth comparing before a row is changed. A column added hidden is passed on
    // but causes no update, while a visible one causes one. The name editcell appears twice, with
    // a cell and with null, because both forms must be passed on. The two notices 1cellchanged and
    // columnchanged are handled here without being passed on.
    const NoticeCase cases[] = {
        {"update", Data::none, 1, 0, true},
        {"insetchanged", Data::none, 1, 0, true},
        {"numrowschanged", Data::none, 1, 1, true},
        {"columnadded", Data::column, 1, 0, true},
        {"columnadded_hidden", Data::column, 0, 0, true},
        {"columndeleted", Data::column, 1, 0, true},
        {"columnmoved", Data::column, 1, 0, true},
        {"columnnamechanged", Data::column, 1, 0, true},
        {"rowheightchanged", Data::none, 1, 0, true},
        {"columnwidthchanged", Data::column, 1, 0, true},
        {"columnminmaxchanged", Data::column, 0, 0, true},
        {"draggablechanged", Data::column, 0, 0, true},
        {"sortablechanged", Data::column, 0, 0, true},
        {"hideablechanged", Data::column, 0, 0, true},
        {"visibilitychanged", Data::column, 1, 0, true},
        {"fontnamechanged", Data::none, 1, 0, true},
        {"fontsizechanged", Data::none, 1, 0, true},
        {"canselectchanged", Data::none, 0, 0, true},
        {"showrow", Data::row, 0, 0, true},
        {"selectcell", Data::cell, 0, 0, true},
        {"1cellchanged", Data::cell, 0, 0, false},
        {"columnchanged", Data::cell, 0, 0, false},
        {"rowchanged", Data::none, 1, 1, true},
        {"cellschanged", Data::none, 1, 1, true},
        {"rowcolorchanged", Data::none, 1, 1, true},
        {"sortcolumn", Data::column, 1, 0, true},
        {"resort", Data::none, 1, 0, true},
        {"init", Data::none, 1, 1, true},
        {"rowenabled", Data::cell, 0, 0, true},
        {"cellenabled", Data::cell, 1, 1, true},
        {"editcell", Data::cell, 0, 0, true},
        {"editcell", Data::none, 0, 0, true},
        {"keyfocuschanged", Data::none, 0, 0, true},
        {"borderchanged", Data::none, 0, 0, true},
        {"wantfree", Data::none, 0, 0, true},
        {"showallcolumns", Data::none, 0, 0, true},
        {"usecharheight", Data::none, 0, 0, true},
        {"columnheaderheightchanged", Data::none, 1, 0, true},
        {"nosuchnotice", Data::none, 0, 0, true},
    };
    attachClient();
    std::vector<Row> rows{{"one"}, {"two"}, {"three"}};
    addRows(rows);
    t_jcolumn* a = jdataview_addcolumn(dv, gensym("a"), nullptr);
    jdataview_addcolumn(dv, gensym("b"), nullptr);
    for (const NoticeCase& c : cases) {
        CountingTable& t = show();
        // Cleared after show(), so that whatever was recorded while the table was set up does not
        // count towards the notice under test.
        passed.clear();
        console.lines.clear();
        t_celldesc cell{0, jcolumn_getid(a), section(), 1};
        // The casts to void* give the branches one common type. The row pointer goes to the
        // vector's own element, the same object that addRows was given, not to a copy.
        void* data = c.data == Data::column ? static_cast<void*>(a)
                     : c.data == Data::cell ? static_cast<void*>(&cell)
                     : c.data == Data::row  ? static_cast<void*>(&rows[1])
                                            : nullptr;
        t.handleNotification(dv, gensym(c.name), data);
        EXPECT_EQ(t.updates, c.updates) << c.name;
        EXPECT_EQ(t.repaints, c.repaints) << c.name;
        // Comparing the whole list catches a notice passed on twice as well as one that is
        // missing.
        EXPECT_EQ(passed, c.passedOn ? std::vector<std::string>{c.name} : std::vector<std::string>{}) << c.name;
        // An unknown name is still passed on, but it must also leave one console line; a known
        // name must leave the console empty.
        const bool unknown = std::string(c.name) == "nosuchnotice";
        EXPECT_EQ(console.lines.size(), unknown ? 1u : 0u) << c.name;
        // The count check above does not stop the test when it fails, so the emptiness check keeps
        // lines[0] from being read out of an empty list.
        if (unknown && !console.lines.empty()) {
            EXPECT_NE(console.lines[0].find("DataViewComponent::handleNotification: unknown notification [nosuchnotice]"),
                      std::string::npos);
        }
    }
}

// One table carries through the whole sequence, so the steps depend on each other: the move to the
// end expects b to be present still, and the delete comes after it. The column or data view is
// changed first and the notice sent second, because the handler reads the new setting from there.
TEST_F(Table, NoticesChangeTheHeaderAndTheTablesMembers)
{
    t_jcolumn* a = jdataview_addcolumn(dv, gensym("a"), nullptr);
    t_jcolumn* b = jdataview_addcolumn(dv, gensym("b"), nullptr);
    CountingTable& t = show();
    auto& header = *t.getHeader();
    // The header knows its columns by int ids, so the column ids are narrowed once here and used
    // for the lookups below.
    const int ida = static_cast<int>(jcolumn_getid(a));
    const int idb = static_cast<int>(jcolumn_getid(b));
    // Passing false counts hidden columns too. The index checks below depend on there being
    // exactly two.
    ASSERT_EQ(header.getNumColumns(false), 2);

    jcolumn_setlabel(a, gensym("Alpha"));
    t.handleNotification(dv, gensym("columnnamechanged"), a);
    EXPECT_EQ(header.getColumnName(ida), "Alpha");

    // A plain field write sends nothing by itself, so the header can learn the 77 only from the
    // notice that follows.
    a->width = 77;
    t.handleNotification(dv, gensym("columnwidthchanged"), a);
    EXPECT_EQ(header.getColumnWidth(ida), 77);


    a->insertbefore = nullptr;
    // The header starts as a, b. With no column to go before, a moves behind b and so ends at
    // index 1, the last of two.
    t.handleNotification(dv, gensym("columnmoved"), a);
    EXPECT_EQ(header.getColumnIdOfIndex(1, false), ida) << "no insert-before column: moved to the end";

    a->hidden = 1;
    t.handleNotification(dv, gensym("visibilitychanged"), a);
    EXPECT_FALSE(header.isColumnVisible(ida));

    // The column is still in the data view at this point; the notice alone takes it out of the
    // header, where looking up its id then gives -1.
    t.handleNotification(dv, gensym("columndeleted"), b);
    EXPECT_EQ(header.getIndexOfColumnId(idb, false), -1);

    jdataview_setheight(dv, 25);
    t.handleNotification(dv, gensym("rowheightchanged"), nullptr);
    EXPECT_EQ(t.rowHeight, 25.0);
    EXPECT_EQ(t.getList()->getRowHeight(), 25);

    // The setting is stored the other way round in the table: focusable 0 must turn ignoreKeys on,
    // and the list must stop asking for keyboard focus as well.
    jdataview_setkeyfocusable(dv, 0);
    t.handleNotification(dv, gensym("keyfocuschanged"), nullptr);
    EXPECT_TRUE(t.ignoreKeys);
    EXPECT_FALSE(t.getList()->getWantsKeyboardFocus());

    t.handleNotification(dv, gensym("wantfree"), nullptr);
    EXPECT_TRUE(t.wantFree);
}

// The table is constructed directly instead of through show(), so it has no list yet. Notices that
// arrive in this state must still store the row height and font size, without touching the list or
// asking for updates.
TEST_F(Table, BeforePatchervisANoticeChangesOnlyMembersAndIsPassedOn)
{
    t_jcolumn* a = jdataview_addcolumn(dv, gensym("a"), nullptr);
    CountingTable t(dv);
    jdataview_setheight(dv, 30);
    jdataview_setfontsize(dv, 21);
    passed.clear();
    // The cell notice comes last and is the one name missing from the expected list, so the result
    // shows the four before it passed on in the order they were sent.
    for (const char* n : {"rowheightchanged", "fontsizechanged", "columnadded", "numrowschanged", "1cellchanged"}) {
        t_celldesc cell{0, jcolumn_getid(a), section(), 0};
        // Just columnadded gets a column. The others get the cell, including those that carry no
        // data in the cases above.
        t.handleNotification(dv, gensym(n), std::string(n) == "columnadded" ? static_cast<void*>(a) : &cell);
    }
    EXPECT_EQ(t.rowHeight, 30.0);
    EXPECT_EQ(t.fontSize, 21.0f);
    EXPECT_EQ(t.getList(), nullptr);
    EXPECT_EQ(t.updates + t.repaints, 0);
    EXPECT_EQ(passed, (std::vector<std::string>{"rowheightchanged", "fontsizechanged", "columnadded",
                                                "numrowschanged"}))
        << "a cell notice without a cell component is not passed on";
}

// Each open view passes the notice on by itself, so one height change reaches the client twice
// with two views and once after the first is closed.
TEST_F(Table, WithTwoPatcherViewsAClientSeesEachNoticeOncePerView)
{
    kiv::toolkit::set_dataview_component_factory([](t_jdataview* d) { return std::make_unique<DataViewComponent>(d); });
    object* pv1 = patcherview();
    object* pv2 = patcherview();
    jdataview_patchervis(dv, pv1, nullptr);
    jdataview_patchervis(dv, pv2, nullptr);
    // Opening the views may have recorded notices of its own; the list must hold just what the
    // height change causes.
    passed.clear();
    jdataview_setheight(dv, 24);
    EXPECT_EQ(passed, (std::vector<std::string>{"rowheightchanged", "rowheightchanged"}));
    jdataview_patcherinvis(dv, pv1);
    passed.clear();
    jdataview_setheight(dv, 26);
    EXPECT_EQ(passed, (std::vector<std::string>{"rowheightchanged"}));
    jdataview_patcherinvis(dv, pv2);
}

// The inputs are column settings and flags is the exact combination expected. The field visible is
// the opposite of the column's hidden setting and is inverted when it is stored.
struct FlagCase {
    long min, max;
    char visible, hideable, sortable, initiallySorted, draggable;
    int flags;
};

TEST_F(Table, ColumnFlagsFollowTheColumnsSettings)
{
    using TH = juce::TableHeaderComponent;
    // Resizable follows from the range: 10 to 100 allows it, 50 to 50 leaves nothing to resize.
    // Being initially sorted adds sortedForwards only together with sortable, which is why the
    // fourth case gets neither flag. The hideable case is the one that adds the 8.
    const FlagCase cases[] = {
        {10, 100, 1, 0, 0, 0, 0, TH::visible | TH::resizable},
        {50, 50, 1, 0, 0, 0, 0, TH::visible},
        {10, 100, 0, 1, 0, 0, 0, TH::resizable | 8},
        {10, 100, 1, 0, 0, 1, 0, TH::visible | TH::resizable},
        {10, 100, 1, 0, 1, 1, 0, TH::visible | TH::resizable | TH::sortable | TH::sortedForwards},
        {10, 100, 1, 0, 1, 0, 1, TH::visible | TH::resizable | TH::sortable | TH::draggable},
    };
    t_jcolumn* c = jdataview_addcolumn(dv, gensym("a"), nullptr);
    // One column serves all the cases. Each round writes all seven settings, so nothing is left
    // over from the round before.
    for (const FlagCase& f : cases) {
        c->minwidth = f.min;
        c->maxwidth = f.max;
        c->hidden = !f.visible;
        c->hideable = f.hideable;
        c->sortable = f.sortable;
        c->initiallysorted = f.initiallySorted;
        c->draggable = f.draggable;
        EXPECT_EQ(DataViewComponent::determineColumnFlags(c), f.flags) << f.min << " " << f.max;
    }
}

// Two components with the same name and size differ in one notice. The plain one takes 20 as the
// font's full height, the other as its point height, which gives a different full height.
TEST_F(Table, CharacterHeightFontsUseThePointHeight)
{
    jdataview_setfontsize(dv, 20);
    jdataview_setfontname(dv, gensym("DejaVu Sans"));
    DataViewComponent plain(dv);
    plain.handleNotification(dv, gensym("fontnamechanged"), nullptr);
    plain.handleNotification(dv, gensym("fontsizechanged"), nullptr);
    EXPECT_FLOAT_EQ(plain.font.getHeight(), 20.0f);

    DataViewComponent charHeight(dv);
    // Sent ahead of the font notices, so that the fonts they build already use the point height.
    charHeight.handleNotification(dv, gensym("usecharheight"), nullptr);
    charHeight.handleNotification(dv, gensym("fontnamechanged"), nullptr);
    charHeight.handleNotification(dv, gensym("fontsizechanged"), nullptr);
    const juce::Font expected = juce::Font(plain.font.getTypefaceName(), 20.0f, juce::Font::plain).withPointHeight(20.0f);
    EXPECT_FLOAT_EQ(charHeight.font.getHeight(), expected.getHeight());
    // Guards the comparison above: with a font whose two heights were equal, it would pass even if
    // usecharheight did nothing.
    EXPECT_NE(charHeight.font.getHeight(), 20.0f);
}

// The notice must change both the header and the columns themselves, yet the client may see just
// the one name. A visibility notice for b would appear as a second entry.
TEST_F(Table, ShowAllColumnsShowsHiddenOnesWithoutVisibilityNotices)
{
    t_jcolumn* a = jdataview_addcolumn(dv, gensym("a"), nullptr);
    t_jcolumn* b = jdataview_addcolumn_hidden(dv, gensym("b"), nullptr);
    CountingTable& t = show();
    // Without this starting state the later visibility check would prove nothing.
    ASSERT_FALSE(t.getHeader()->isColumnVisible(static_cast<int>(jcolumn_getid(b))));
    passed.clear();
    t.handleNotification(dv, gensym("showallcolumns"), nullptr);
    EXPECT_TRUE(t.getHeader()->isColumnVisible(static_cast<int>(jcolumn_getid(b))));
    EXPECT_TRUE(jcolumn_getvisible(b));
    EXPECT_TRUE(jcolumn_getvisible(a));
    EXPECT_EQ(passed, std::vector<std::string>{"showallcolumns"});
}

}  // namespace
}  // namespace kiv::test
