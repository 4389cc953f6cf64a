// Redrawing and editing cells: the refresh task, notices from other threads, and the delayed
// editor.
#include "dataview_fixture.h"
#include <atomic>

#include "kiv/sched.h"

namespace {

using kiv::test::DataView;
using kiv::test::RecordingView;
using kiv::test::Row;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Redraw requests on the main thread are gathered into one task that runs at the next
// sched_dequeue(). Five calls are made here: two for single cells and three with a null or empty
// argument, which ask for a wider redraw. Together they give one "cellschanged".
TEST_F(DataView, ManyRedrawsInOneTurnCauseOneRefresh)
{
    jdataview_addcolumn(dv, gensym("a"), nullptr);
    std::vector<Row> table{{"x"}, {"y"}};
    rows(table);
    RecordingView* v = show();
    for (Row& r : table)
        jdataview_redrawcell(dv, gensym("a"), &r);
    jdataview_redrawcell(dv, nullptr, nullptr);
    jdataview_redrawrow(dv, nullptr);
    jdataview_redrawcolumn(dv, gensym(""));
    EXPECT_THAT(v->notices(), IsEmpty());
    sched_dequeue();
    EXPECT_THAT(v->notices(), ElementsAre("cellschanged"));
    // The task does not repeat. Without new requests another turn adds nothing to the record.
    sched_dequeue();
    EXPECT_THAT(v->notices(), ElementsAre("cellschanged"));
}

TEST_F(DataView, RedrawingACellOfAClosedSectionDoesNothing)
{
    jdataview_addcolumn(dv, gensym("a"), nullptr);
    // The fifth argument is the openness, so 0 makes a closed section whose rows have no visible
    // cells to redraw.
    t_jdataview_section* shut = jdataview_newsection(dv, "shut", nullptr, nullptr, 0, 1);
    Row r{"x"};
    jdataview_addrowtosection(dv, shut, &r);
    RecordingView* v = show();
    jdataview_redrawcell(dv, gensym("a"), &r);
    sched_dequeue();
    EXPECT_THAT(v->notices(), IsEmpty());
    jdataview_section_setopen(dv, shut, 1);
    // Opening the section sends a notice of its own, which is removed so that only the redraw is
    // left to check.
    v->heard.clear();
    jdataview_redrawcell(dv, gensym("a"), &r);
    sched_dequeue();
    EXPECT_THAT(v->notices(), ElementsAre("cellschanged"));
}

// A notice must reach the components on the main thread. A call from another thread is therefore
// queued, while the same call on the main thread is sent directly.
TEST_F(DataView, RowRedrawFromAnotherThreadArrivesOnTheMainThread)
{
    std::vector<Row> table{{"x"}, {"y"}};
    rows(table);
    RecordingView* v = show();
    std::thread other([this, &table] { jdataview_redrawrow(dv, &table[1]); });
    // Joining first makes certain that the request has been made. The empty record then shows that
    // it is waiting, not that it is late.
    other.join();
    EXPECT_THAT(v->notices(), IsEmpty());
    sched_dequeue();
    ASSERT_THAT(v->notices(), ElementsAre("rowchanged"));
    EXPECT_TRUE(v->heard[0].on_main_thread);
    // The row is given as its index within the section, and column -1 means that no single column
    // is named.
    EXPECT_EQ(v->heard[0].cell.row, 1);
    EXPECT_EQ(v->heard[0].cell.column, -1);
    EXPECT_EQ(v->heard[0].cell.section, jdataview_getnthsection(dv, 0));

    // On the main thread it goes out at once.
    v->heard.clear();
    jdataview_redrawrow(dv, &table[0]);
    EXPECT_THAT(v->notices(), ElementsAre("rowchanged"));
}

// One thread keeps looking up a row and queueing notices while the main thread creates and deletes
// the sections that hold it. The lookup and the section list must therefore be guarded against
// each other.
TEST_F(DataView, RowRedrawsFromAnotherThreadWhileSectionsComeAndGo)
{
    Row r{"x"};
    show();
    // Written by the main thread and read by the other one, so it has to be atomic for the loop to
    // end reliably.
    std::atomic<bool> done{false};
    std::thread other([this, &r, &done] {
        while (!done)
            jdataview_redrawrow(dv, &r);
    });
    // Each round puts the same row into eight new sections and then deletes them, so a queued
    // notice can refer to a section that is gone when the notice is run.
    for (int i = 0; i < 100; ++i) {
        for (int k = 0; k < 8; ++k)
            jdataview_addrowtosection(dv, jdataview_newsection(dv, "more", nullptr, nullptr, 1, 1), &r);
        jdataview_clear(dv);
        sched_dequeue();
    }
    done = true;
    // The thread uses r, done and dv by reference, so it must have ended before they go. The turn
    // after it delivers whatever it queued last.
    other.join();
    sched_dequeue();
    EXPECT_EQ(jdataview_numsections(dv), 1);
}

// Both notices arrive without a turn of the scheduler. An unknown name leads to a redraw of
// everything, at once, whereas the empty name in the first test waits for the refresh task.
TEST_F(DataView, ColumnRedrawNamesTheColumnOrRedrawsAll)
{
    t_jcolumn* c = jdataview_addcolumn(dv, gensym("a"), nullptr);
    RecordingView* v = show();
    jdataview_redrawcolumn(dv, gensym("a"));
    jdataview_redrawcolumn(dv, gensym("nosuch"));
    ASSERT_THAT(v->notices(), ElementsAre("columnchanged", "cellschanged"));
    EXPECT_EQ(v->heard[0].cell.column, jcolumn_getid(c));
    EXPECT_EQ(v->heard[0].cell.row, -1);
}

TEST_F(DataView, EditCellWaitsThreeHundredMilliseconds)
{
    t_jcolumn* c = jdataview_addcolumn(dv, gensym("a"), nullptr);
    std::vector<Row> table{{"x"}, {"y"}};
    rows(table);
    RecordingView* v = show();
    // The notice is due 300 ms after the call, at a time between these two readings.
    double before = 0, after = 0;
    clock_getftime_nocache(&before);
    jdataview_editcell(dv, gensym("a"), &table[1]);
    clock_getftime_nocache(&after);
    // If the readings were 1000 and 1004, the notice would be due between 1300 and 1304. The
    // scheduler is polled for 1290, before the earliest moment, and later for 1314, after the
    // last. The times are passed in, so the test does not really wait.
    double early = before + 290;
    sched_takepoll(1, &early);
    sched_dequeue();
    EXPECT_THAT(v->notices(), IsEmpty());
    double late = after + 310;
    sched_takepoll(1, &late);
    sched_dequeue();
    ASSERT_THAT(v->notices(), ElementsAre("editcell"));
    EXPECT_EQ(v->heard[0].cell.row, 1);
    EXPECT_EQ(v->heard[0].cell.column, jcolumn_getid(c));
}

// Delayed notices must not keep using a section that was deleted while they waited. Two are
// pending for the same row when its section goes: the editor, and the row notice from the other
// thread.
TEST_F(DataView, DelayedCellNoticesOfADeletedSectionNameNoSection)
{
    t_jcolumn* c = jdataview_addcolumn(dv, gensym("a"), nullptr);
    t_jdataview_section* more = jdataview_newsection(dv, "more", nullptr, nullptr, 1, 1);
    Row r{"x"};
    jdataview_addrowtosection(dv, more, &r);
    RecordingView* v = show();
    jdataview_editcell(dv, gensym("a"), &r);
    std::thread other([this, &r] { jdataview_redrawrow(dv, &r); });
    other.join();
    // Deletes "more" before either notice has been delivered. The column stays, so only the
    // section is missing when they run.
    jdataview_clear(dv);
    v->heard.clear();
    // Both notices were scheduled before this reading.
    double now = 0;
    clock_getftime_nocache(&now);
    double late = now + 310;
    sched_takepoll(1, &late);
    sched_dequeue();
    // The row's section is gone: the row notice redraws everything, the editor does not open.
    EXPECT_THAT(v->notices(), ElementsAre("cellschanged"));

    // Sections still there are named as before.
    Row y{"y"};
    // The default section survives the clearing, so a row added to it can be edited as usual.
    jdataview_addrow(dv, &y);
    v->heard.clear();
    jdataview_editcell(dv, gensym("a"), &y);
    clock_getftime_nocache(&now);
    late = now + 310;
    sched_takepoll(1, &late);
    sched_dequeue();
    ASSERT_THAT(v->notices(), ElementsAre("editcell"));
    EXPECT_EQ(v->heard[0].cell.section, jdataview_getnthsection(dv, 0));
    EXPECT_EQ(v->heard[0].cell.column, jcolumn_getid(c));
}

// Each call sends two notices directly: first the new state, then the redraw that shows it. The
// state notices are therefore at indexes 0 and 2, and their value carries the flag that was
// passed.
TEST_F(DataView, EnablingARowOrCellTellsTheViews)
{
    t_jcolumn* c = jdataview_addcolumn(dv, gensym("a"), nullptr);
    std::vector<Row> table{{"x"}};
    rows(table);
    RecordingView* v = show();
    jdataview_enablerow(dv, &table[0], 0);
    jdataview_enablecell(dv, gensym("a"), &table[0], 1);
    ASSERT_THAT(v->notices(), ElementsAre("rowenabled", "rowchanged", "cellenabled", "cellschanged"));
    EXPECT_EQ(v->heard[0].cell.value, 0);
    EXPECT_EQ(v->heard[2].cell.column, jcolumn_getid(c));
    EXPECT_EQ(v->heard[2].cell.value, 1);
}

}  // namespace
