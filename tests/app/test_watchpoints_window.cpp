// The Watchpoints window: a row per watchpoint in id order with its action, sender, count and
// history, the number menu, the history opened as text oldest first, and rows that follow the
// watchpoints made and freed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "classes/method_call.h"
#include "console/watchpoints_window.h"
#include "header_hints_support.h"
#include "input_support.h"
#include "kiv/jpatchercontroller.h"
#include "prefs/preferences.h"
#include "program_support.h"
#include "view_support.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/fileops.h"
#include "kiv/inlet.h"
#include "kiv/jaccess.h"
#include "kiv/jdataview.h"
#include "kiv/object.h"
#include "kiv/outlet.h"
#include "kiv/registry.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/wiretap.h"
#include "messages/msg_debug_hooks.h"
#include "shell/startup.h"

namespace watchpoints_window_tests {
namespace {

// The same struct backs the sender and the receivers. Only the sender gets an outlet in out.
// Keeping ob as the first member is what lets a pointer to the struct be used as a plain object
// pointer.
struct TapWindowSender {
    object ob;
    void* out;
};

// Receivers must answer int for the cords to carry values, but the value is dropped: the tests
// look only at what the watchpoints recorded.
void tap_sender_int(TapWindowSender*, t_atom_long) {}

// The class is built on the first call and kept in a static, so every later test in the process
// reuses it instead of registering the name again. That name is what the classname cell and the
// history title are compared with.
kivclass* tap_sender_class()
{
    static kivclass* c = nullptr;
    if (!c) {
        c = class_new("tapwindow_sender", nullptr, nullptr, sizeof(TapWindowSender), nullptr, 0);
        class_addmethod(c, kiv::objects::as_method(&tap_sender_int), "int", atomtype_long, 0);
        class_register(gensym("nobox"), c);
    }
    return c;
}

class WatchpointsWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        kiv::app::CommandLine cl;
        cl.edit = true;
        ASSERT_EQ(kiv::app::start_layers(cl), 0);
        // The sender is allocated only once the layers have started, since making it also creates
        // and registers its class.
        src = static_cast<TapWindowSender*>(object_alloc(tap_sender_class()));
        src->out = outlet_new(src, nullptr);
        kiv::objects::msg_debug_settracing(1);
    }
    void TearDown() override
    {
        // Watchpoints go first, while the outlet, the sender and the receivers they were made with
        // still exist. The window, the sender and the receivers follow, and the layers stop last
        // because the freeing calls before them need a running program.
        for (object* t : taps) {
            wiretap_remove(t);
            object_free(t);
        }
        kiv::objects::msg_debug_settracing(0);
        // The window is the patcher that holds the viewer box, so freeing that patcher closes it.
        // A test that already closed its window has no viewer left and skips this.
        if (object* viewer = tapcontroller_viewer())
            object_free(jbox_get_patcher(viewer));
        kiv::test::run_pending_messages();
        object_free(src);
        for (object* r : receivers)
            object_free(r);
        kiv::app::stop_layers();
    }
    // A watchpoint on a cord of its own, from the sender to a new receiver.
    object* tap(t_atom_long id, t_atom_long flags)
    {
        // All receivers hang on the one outlet, so a single outlet_int is recorded by each
        // watchpoint made so far. A test that frees a watchpoint itself must first take it out of
        // taps.
        auto* r = static_cast<object*>(object_alloc(tap_sender_class()));
        receivers.push_back(r);
        outlet_add(src->out, r);
        taps.push_back(wiretap_new(src->out, &src->ob, r, r, nullptr, nullptr, id, flags));
        return taps.back();
    }
    // Looked up on each call instead of being stored, because tests close and reopen the window.
    // It is null while no viewer exists, so tests assert it before reading cells.
    t_jdataview* dv()
    {
        object* v = tapcontroller_viewer();
        return v ? static_cast<t_jdataview*>(object_attr_getobj(v, gensym("dv"))) : nullptr;
    }
    std::string cell(const char* column, object* row)
    {
        // Starts as an empty string, so a cell that writes nothing reads as empty text and not as
        // stray memory.
        char text[512] = "";
        jdataview_getcelltext(dv(), gensym(column), row, text, sizeof text);
        return text;
    }
    TapWindowSender* src = nullptr;
    std::vector<object*> receivers;
    std::vector<object*> taps;
};

TEST_F(WatchpointsWindow, RowsShowEachWatchpointAndFollowTheList)
{
    // The higher id is made first on purpose: in creation order the rows would be 7, 2, so finding
    // id 2 at the top proves the sorting.
    object* second = tap(7, 1);
    object* first = tap(2, 5);
    tapcontroller_show();
    ASSERT_NE(dv(), nullptr);
    ASSERT_EQ(jdataview_getnumrows(dv()), 2);
    EXPECT_EQ(jdataview_id2row(dv(), jdataview_getnthsection(dv(), 0), 0), first) << "id order";
    EXPECT_EQ(cell("number", first), "2");
    EXPECT_EQ(cell("action", first), "print");
    EXPECT_EQ(cell("action", second), "watch");
    EXPECT_EQ(cell("classname", first), "tapwindow_sender");

    for (t_atom_long i = 1; i <= 3; ++i)
        outlet_int(src->out, i);
    EXPECT_EQ(cell("count", second), "3");
    EXPECT_EQ(cell("value", second), "3");
    // History leaves out the current value and lists the newest first: after 1, 2, 3 the value
    // cell holds 3 and the history holds 2 1.
    EXPECT_EQ(cell("history", second), "2 1");

    // Made while the window is open; the row has to appear without another tapcontroller_show.
    object* third = tap(0, 4);
    EXPECT_EQ(jdataview_getnumrows(dv()), 3) << "a new watchpoint adds its row";
    EXPECT_EQ(cell("action", third), "none") << "flags 4 show none";
    // Dropped from the fixture's list before it is freed, otherwise TearDown would remove and free
    // it a second time.
    std::erase(taps, third);
    wiretap_remove(third);
    object_free(third);
    EXPECT_EQ(jdataview_getnumrows(dv()), 2);
}

TEST_F(WatchpointsWindow, TheNumberMenuAndTheHistoryAsText)
{
    object* t = tap(1, 1);
    tapcontroller_show();
    ASSERT_NE(dv(), nullptr);
    atom items[16];
    // Goes in as the room in items, 16 atoms, and comes back as the number of menu items, 7.
    t_atom_long count = 16;
    char* enabled = nullptr;
    t_atom_long current = 0;
    jdataview_getcellmenu(dv(), gensym("number"), t, &count, items, &enabled, &current);
    ASSERT_EQ(count, 7);
    EXPECT_EQ(atom_getsym(items)->name, std::string("Remove Watchpoint"));
    EXPECT_EQ(atom_getsym(items + 4)->name, std::string("Disable History"));
    ASSERT_NE(enabled, nullptr);
    EXPECT_EQ(enabled[6], 0) << "nothing recorded: no history to open";
    // The enabled flags are allocated by the call and belong to the caller.
    sysmem_freeptr(enabled);
    EXPECT_EQ(wiretap_history_open(t), nullptr);

    for (t_atom_long i = 1; i <= 2049; ++i)
        outlet_int(src->out, i);
    object* ed = wiretap_history_open(t);
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(object_attr_getsym(ed, gensym("title")), gensym("Wiretap History (tapwindow_sender)"));
    object_free(ed);

    // Picking a menu item is done by storing its index in the cell, counted as in the list from
    // jdataview_getcellmenu, where 0 is Remove Watchpoint and 4 is Disable History.
    atom choice;
    atom_setlong(&choice, 2);  // Reset Count
    jdataview_setcellvalue(dv(), gensym("number"), t, 1, &choice);
    EXPECT_EQ(wiretap_messagecount(t), 0);
    atom_setlong(&choice, 5);  // Clear History
    jdataview_setcellvalue(dv(), gensym("number"), t, 1, &choice);
    EXPECT_EQ(wiretap_historycount(t), 0);
}

// The action cell is a menu showing the item of the flags' action: its value is that item.
TEST_F(WatchpointsWindow, TheActionMenuShowsTheItemOfTheFlags)
{
    // The item index is not the flags value: flags 5 give item 4, print, while flags 4 and 6 fall
    // back to item 0, none.
    struct Case {
        t_atom_long flags, item;
        const char* text;
    };
    const Case cases[] = {{0, 0, "none"}, {1, 1, "watch"}, {2, 2, "break"}, {3, 3, "break/watch"},
                          {4, 0, "none"}, {5, 4, "print"}, {6, 0, "none"}};
    std::vector<object*> made;
    // Every watchpoint here has id 0, so rows are addressed by object pointer, with made[i]
    // belonging to cases[i].
    for (const Case& c : cases)
        made.push_back(tap(0, c.flags));
    tapcontroller_show();
    ASSERT_NE(dv(), nullptr);
    for (size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(cases[i].flags);
        atom value;
        t_atom_long n = 1;
        jdataview_getcellvalue(dv(), gensym("action"), made[i], &n, &value);
        ASSERT_EQ(n, 1);
        EXPECT_EQ(atom_getlong(&value), cases[i].item);
        EXPECT_EQ(cell("action", made[i]), cases[i].text);
    }
}

TEST_F(WatchpointsWindow, HeadersShowHints)
{
    const kiv::test::ProgramClues clues;
    tapcontroller_show();
    kiv::test::expect_header_hints(dv(), "tapwindow");
}

// The column widths in place when the window closes are kept in the settings and applied when
// it opens again, also after its controller went with the window.
TEST_F(WatchpointsWindow, ColumnWidthsAreKeptWhenTheWindowCloses)
{
    tap(1, 1);
    tapcontroller_show();
    ASSERT_NE(dv(), nullptr);
    t_jcolumn* count = jdataview_getnamedcolumn(dv(), gensym("count"));
    ASSERT_NE(count, nullptr);
    // 60 is the width with no saved settings, so the test depends on no tapwindow.kivpref being
    // there when it starts.
    EXPECT_EQ(jcolumn_getwidth(count), 60);
    // Differs from the starting 60, so reading 90 after reopening can only come from the saved
    // settings.
    jcolumn_setwidth(count, 90);
    object* window = jbox_get_patcher(tapcontroller_viewer());
    object_method(window, gensym("wclose"));  // frees the window
    kiv::test::run_pending_messages();
    ASSERT_EQ(tapcontroller_viewer(), nullptr);
    t_dictionary* saved = nullptr;
    ASSERT_EQ(preferences_readdictionary("tapwindow.kivpref", &saved), 0);
    // Only the presence of the saved file matters here; the dictionary read from it is owned by
    // the test and freed unread.
    object_free(saved);

    tapcontroller_show();
    ASSERT_NE(dv(), nullptr);
    EXPECT_EQ(jcolumn_getwidth(jdataview_getnamedcolumn(dv(), gensym("count"))), 90);
    // The saved file is deleted so that the width of 90 does not carry over into another test or
    // the next run.
    short settings = 0;
    ASSERT_EQ(preferences_path(nullptr, 0, &settings), 0);
    EXPECT_EQ(path_deletefile("tapwindow.kivpref", settings), 0);
}

// A cord from "trigger b b" to "t b" watched with id 9 (watch).
constexpr const char* kTapWindowWatchedCord = R"({ "patcher" : {
  "fileversion" : 1, "rect" : [ 40.0, 40.0, 500.0, 360.0 ],
  "boxes" : [ { "box" : { "id" : "obj-1", "kivclass" : "newobj", "patching_rect" : [ 40.0, 150.0, 80.0, 22.0 ],
                          "text" : "trigger b b" } },
              { "box" : { "id" : "obj-2", "kivclass" : "newobj", "patching_rect" : [ 200.0, 40.0, 60.0, 22.0 ],
                          "text" : "t b" } } ],
  "lines" : [ { "patchline" : { "source" : [ "obj-1", 0 ], "destination" : [ "obj-2", 0 ],
                                "watchpoint_id" : 9, "watchpoint_flags" : 1 } } ] } })";

// Changing the action and removing the watchpoint from the table are steps of the patcher's
// editing, each undone.
TEST_F(WatchpointsWindow, ChangesFromTheTableAreUndone)
{
    kiv::test::TempFolder folder;
    const std::string file = folder.path() + "/watched.kivpat";
    // The stream is a temporary, closed at the end of this statement, so the whole text is on disk
    // before the patcher is opened.
    std::ofstream(file) << kTapWindowWatchedCord;
    t_jpatcher* patcher = nullptr;
    t_patcherview* view = nullptr;
    kiv::test::open_in_view(file, patcher, view);
    // A fatal assertion inside a helper returns only from that helper, so the test has to check
    // for it and stop here itself.
    ASSERT_FALSE(HasFatalFailure());
    object* p = reinterpret_cast<object*>(patcher);
    auto* controller = reinterpret_cast<t_jpatchercontroller*>(jpatcher_get_controller(p));
    ASSERT_NE(controller, nullptr);
    object* cord = jpatcher_get_firstline(p);
    ASSERT_NE(cord, nullptr);
    // Reads id and flags from the cord itself, not from the table. The pair is -1, -1 when fewer
    // than two atoms come back, which keeps a failed read apart from the 0, 0 of a cord without a
    // watchpoint.
    auto info = [cord] {
        t_atom_long ac = 0;
        atom* av = nullptr;
        object_attr_getvalueof(cord, gensym("wiretap_info"), &ac, &av);
        const std::pair<t_atom_long, t_atom_long> r{ac > 1 ? atom_getlong(av) : -1, ac > 1 ? atom_getlong(av + 1) : -1};
        sysmem_freeptr(av);
        return r;
    };
    // Finds the watchpoint by its patcher each time, since removing and undoing may leave a
    // different object than before. Null means that the patcher has none.
    auto row = [p] {
        for (t_atom_long i = 0; i < wiretap_count(); ++i)
            if (wiretap_patcher(wiretap_nth(i)) == p)
                return wiretap_nth(i);
        return static_cast<object*>(nullptr);
    };
    const std::pair<t_atom_long, t_atom_long> watched{9, 1};
    ASSERT_EQ(info(), watched);
    tapcontroller_show();
    ASSERT_NE(dv(), nullptr);

    atom choice;
    // Item 4 is stored as flags 5, the reverse of the mapping checked in the action menu test, so
    // the cord goes from 9, 1 to 9, 5.
    atom_setlong(&choice, 4);  // print
    jdataview_setcellvalue(dv(), gensym("action"), row(), 1, &choice);
    EXPECT_EQ(info(), std::make_pair(t_atom_long(9), t_atom_long(5)));
    ASSERT_TRUE(jpatchercontroller_canundo(controller));
    EXPECT_EQ(std::string(jpatchercontroller_topundoname(controller)), "Modify Watchpoint");
    jpatchercontroller_undo_or_redo(controller, 1);
    EXPECT_EQ(info(), watched);

    atom_setlong(&choice, 0);  // Remove Watchpoint, later
    jdataview_setcellvalue(dv(), gensym("number"), row(), 1, &choice);
    // The removal is carried out from the message queue, so the cord and the table are checked
    // only after it has run.
    kiv::test::run_pending_messages();
    EXPECT_EQ(info(), std::make_pair(t_atom_long(0), t_atom_long(0)));
    EXPECT_EQ(row(), nullptr);
    ASSERT_TRUE(jpatchercontroller_canundo(controller));
    EXPECT_EQ(std::string(jpatchercontroller_topundoname(controller)), "Remove Watchpoint");
    jpatchercontroller_undo_or_redo(controller, 1);
    EXPECT_EQ(info(), watched);
    EXPECT_NE(row(), nullptr);
    // The patcher was opened by this test and is unknown to the fixture, which frees only its own
    // taps, receivers and sender.
    object_free(p);
}

// A watchpoint records on another thread while its window opens, closes and goes with its
// controller: the change hook never reaches a freed controller.
TEST_F(WatchpointsWindow, RecordingOnAnotherThreadWhileTheWindowComesAndGoes)
{
    tap(3, 1);
    std::atomic<bool> stop{false};
    std::atomic<long> sent{0};
    // The thread uses this and two locals by reference, so it must be joined before the test
    // returns. That is why the loop below uses EXPECT and break: an ASSERT would return early and
    // destroy a joinable thread, which ends the process.
    std::thread sender([this, &stop, &sent] {
        while (!stop.load()) {
            outlet_int(src->out, 1);
            ++sent;
        }
    });
    // Waits, within a limit, until the other thread sent some more.
    auto more_sent = [&sent] {
        // Counts from the moment of the call, so 50 further sends must happen after it. The 30
        // second limit turns a stuck sender into a failed expectation instead of a hang.
        const long from = sent.load();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (sent.load() < from + 50 && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
        return sent.load() >= from + 50;
    };
    int shown = 0;
    for (int round = 0; round < 12; ++round) {
        tapcontroller_show();
        if (!tapcontroller_viewer())
            break;
        ++shown;
        object* window = jbox_get_patcher(tapcontroller_viewer());
        EXPECT_TRUE(more_sent());
        kiv::test::run_pending_messages();
        // Odd rounds close the window by message and even rounds free it directly, so each way is
        // taken six times.
        if (round % 2)
            object_method(window, gensym("wclose"));  // frees the window
        else
            object_free(window);
        kiv::test::run_pending_messages();
        EXPECT_EQ(tapcontroller_viewer(), nullptr);
        // Recording goes on with the window gone, and the queue is then run, so a change notice
        // still aimed at the old controller would show up here.
        EXPECT_TRUE(more_sent());
        kiv::test::run_pending_messages();
    }
    // The sender stops before TearDown frees the watchpoint and the outlet it is using.
    stop = true;
    sender.join();
    EXPECT_EQ(shown, 12) << "the window was not made";
}

}  // namespace
}  // namespace watchpoints_window_tests
