/*
 * Exercises how a patcher view reacts to notices from other objects: console notices set flags on
 * the view, while menu and toolbar updates are queued and run when the event loop next passes. The
 * fixture registers a small console object and the cases send its notices by hand. Cases pump once
 * after creating their views, so that updates queued by the creation do not count, and then read
 * the counter of menu updates.
 */
#include "support/view_doubles.h"

namespace kiv::test {
namespace {

// The console object: its clients hear how its rows changed.
struct FakeConsole {
    object ob;
};

class Notify : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        kivclass* c = class_new("pvconsole", nullptr, nullptr, sizeof(FakeConsole), nullptr, 0);
        class_register(sym("nobox"), c);
        console = static_cast<object*>(object_alloc(c));
        object_register(sym("nobox"), sym("pvconsole1"), console);
    }
    void TearDown() override
    {
        ViewTest::TearDown();
        object_free(console);
    }
    // The number travels in the data pointer itself, not behind it. The cases use -1 for an error
    // row, -2 for a warning row, 0 for a clear and 1 for a plain row.
    void rows(t_atom_long what) { object_notify(console, sym("kivwindow_updated"), reinterpret_cast<void*>(what)); }
    // Zeroes the counter before pumping, so the result covers this pass alone, including work
    // queued before the call.
    int updates_after_pump()
    {
        services().menu_updates = 0;
        pump();
        return services().menu_updates;
    }
    object* console = nullptr;
};

TEST_F(Notify, ConsoleRowsSetTheFlagsAndQueueOneUpdatePerPass)
{
    // Each step is a list of console notices in one pass of the event loop.
    struct Step {
        std::vector<t_atom_long> notices;
        char rows, error, warning;
        int updates;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // Within a pass the last notice decides: -1, -1, -2, -1 ends with error 1 and warning 0, and
    // the four notices share one update. A second plain row changes nothing, so it queues none.
    const std::vector<Case> cases = {
        {"an error row", {{{-1}, 1, 1, 0, 1}}},
        {"a warning row", {{{-2}, 1, 0, 1, 1}}},
        {"a clear after an error", {{{-1}, 1, 1, 0, 1}, {{0}, 0, 0, 0, 1}}},
        {"error and clear in one pass", {{{-1, 0}, 0, 0, 0, 1}}},
        {"many errors in one pass", {{{-1, -1, -2, -1}, 1, 1, 0, 1}}},
        {"a warning replaces an error", {{{-1}, 1, 1, 0, 1}, {{-2}, 1, 0, 1, 1}}},
        {"plain rows", {{{1}, 1, 0, 0, 1}, {{1}, 1, 0, 0, 0}}},
        {"plain rows after an error clear the flags only", {{{-1}, 1, 1, 0, 1}, {{1}, 1, 0, 0, 0}}},
        {"a clear with nothing shown", {{{0}, 0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        t_patcherview* v = box_view();
        ASSERT_NE(v, nullptr);
        object_attach_byptr(v, console);
        pump();
        for (const Step& s : c.steps) {
            for (t_atom_long n : s.notices)
                rows(n);
            // The flags are read before the pump: they change as the notice arrives, and the
            // update alone waits for the loop.
            EXPECT_EQ(v->kivwindowrows, s.rows);
            EXPECT_EQ(v->kivwindowerror, s.error);
            EXPECT_EQ(v->kivwindowwarning, s.warning);
            EXPECT_EQ(updates_after_pump(), s.updates);
        }
        object_free(v);
    }
}

TEST_F(Notify, CommandUpdatesCoalesceWithinOnePass)
{
    t_patcherview* v = window_view();
    ASSERT_NE(v, nullptr);
    pump();
    auto* frame = FakeFrame::last;
    frame->toolbars = 0;
    // Ten direct calls and one through the message make eleven requests for a single update.
    for (int i = 0; i < 10; ++i)
        patcherview_commandupdate(reinterpret_cast<object*>(v));
    object_method(v, sym("commandupdate"));
    EXPECT_EQ(updates_after_pump(), 1);
    EXPECT_EQ(frame->toolbars, 1);
    EXPECT_EQ(updates_after_pump(), 0);
    patcherview_commandupdate(reinterpret_cast<object*>(v));
    EXPECT_EQ(updates_after_pump(), 1);
    EXPECT_EQ(frame->toolbars, 2);
}

TEST_F(Notify, TransactionsRestartTheToolbarTimersOfTheFrame)
{
    t_patcherview* framed = window_view();
    t_patcherview* bare = box_view();
    ASSERT_TRUE(framed && bare);
    pump();
    auto* frame = FakeFrame::last;
    // The beginning restarts the timers without queuing an update; the end does both.
    jpatcher_notifybegintransaction(p, nullptr);
    EXPECT_EQ(frame->timers, 1);
    EXPECT_EQ(updates_after_pump(), 0);
    jpatcher_notifyendtransaction(p, nullptr);
    EXPECT_EQ(frame->timers, 2);
    // Only the framed view queues an update.
    EXPECT_EQ(updates_after_pump(), 1);
}

TEST_F(Notify, ASelectionChangeQueuesAnUpdateAndOtherAttributesDoNot)
{
    t_patcherview* v = box_view();
    ASSERT_NE(v, nullptr);
    pump();
    set(v, "locked", {num(1)});
    set(v, "grid", {num(1)});
    EXPECT_EQ(updates_after_pump(), 0);
    for (const char* name : {"selectedboxes", "selectedlines"}) {
        // The notice carries an attribute object as its data, so a bare attribute with the right
        // name is enough.
        void* attr = attribute_new(name, sym("atom"), 0, nullptr, nullptr);
        object_notify(v, sym("attr_modified"), attr);
        EXPECT_EQ(updates_after_pump(), 1) << name;
        object_free(attr);
    }
}

TEST_F(Notify, AFreedSenderIsForgotten)
{
    t_patcherview* v = box_view();
    ASSERT_NE(v, nullptr);
    object_attach_byptr(v, console);
    object_free(console);
    // Cleared so that TearDown does not free the console a second time.
    console = nullptr;
    pump();
    EXPECT_EQ(updates_after_pump(), 0);
}

}  // namespace
}  // namespace kiv::test
