// Watchpoints: ids, the action table, what "monitor" records and posts, the history ring, and
// tracing switched off with the last watchpoint.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/kernel.h"
#include "kiv/registry.h"
#include "kiv/sched.h"
#include "kiv/systhread.h"
#include "kiv/sysmem.h"
#include "kiv/wiretap.h"
#include "messages/msg_debug_hooks.h"
#include "objects/app_interfaces.h"
#include "started_kernel_support.h"
#include "test_msg_stack_support.h"

namespace {

using namespace kiv::objects;

// One posted line as the core interface received it. The text is an owned copy, so a check can
// read it after the poster's buffer is gone.
struct WiretapPost {
    long kind;
    long flags;
    std::string text;
};

class WiretapCore : public kiv::CoreInterface {
public:
    // Runs on whichever thread posts, which in the scheduler test is the sender, so the lock
    // guards the vector. Null text is stored as an empty string.
    void object_poststring(object*, long kind, long flags, const char* text) override
    {
        std::lock_guard<std::mutex> guard(lock);
        posts.push_back({kind, flags, text ? text : ""});
    }
    void wiretap_redraw() override { ++redraws; }
    std::mutex lock;
    std::vector<WiretapPost> posts;
    int redraws = 0;
};

class WiretapModule : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        kernel_ = new kiv::test::StartedKernel(KIV_TARGET_EDITOR);
        ASSERT_EQ(kernel_->result, 0);
        attr_init();
    }
    static void TearDownTestSuite()
    {
        delete kernel_;
        kernel_ = nullptr;
    }
    // Tracing is switched on again for each test because dropping the last watchpoint switches it
    // off.
    void SetUp() override
    {
        saved_ = kiv::core_interface();
        kiv::set_core_interface(&core_);
        msg_debug_settracing(1);
    }
    // The watchpoints go first, while core_ is still installed to take the calls that freeing them
    // makes. The earlier interface is put back before core_ is destroyed with the fixture.
    void TearDown() override
    {
        for (object* t : taps_)
            object_free(t);
        msg_debug_settracing(0);
        kiv::set_core_interface(saved_);
    }
    // Watches the cord from the source's outlet to the destination's second inlet. The result
    // stays in taps_, which TearDown frees, so a test that frees one itself must take it out
    // first.
    object* tap(t_atom_long id, t_atom_long flags = WIRETAP_WATCH)
    {
        object* t = wiretap_new(patch_.src->out, &patch_.src->ob, &patch_.dst->ob, patch_.inlet2, nullptr, nullptr,
                                id, flags);
        taps_.push_back(t);
        return t;
    }
    // Leaves taps_ before the free so TearDown does not free it a second time. The pointer is
    // passed by value, so an element of taps_ can itself be the argument.
    void drop(object* t)
    {
        std::erase(taps_, t);
        wiretap_remove(t);
        object_free(t);
    }
    static t_atom_long id_of(object* t) { return object_attr_getlong(t, gensym("id")); }
    // Calls the watchpoint's "monitor" directly, with no cord involved. The arguments are taken by
    // value because the method wants a writable atom pointer; with none it gets a count of 0 and
    // null.
    static void monitor(object* t, const char* selector, std::vector<atom> args)
    {
        object_method(t, gensym("monitor"), gensym(selector), static_cast<t_atom_long>(args.size()),
                      args.empty() ? nullptr : args.data());
    }
    // Takes ownership of the returned string: copies it, then frees it, so callers can compare the
    // result inline without leaking.
    static std::string text(char* owned)
    {
        std::string s = owned ? owned : "";
        sysmem_freeptr(owned);
        return s;
    }
    static inline kiv::test::StartedKernel* kernel_ = nullptr;
    kiv::CoreInterface* saved_ = nullptr;
    WiretapCore core_;
    kiv::test::DebuggerPatch patch_;
    std::vector<object*> taps_;
};

// A client of a watchpoint that holds the sending thread inside "monitor" at its first change notice.
struct TapMonitorGate {
    std::mutex lock;
    std::condition_variable changed;
    bool inside = false;
    bool release = false;
};

TapMonitorGate g_tap_monitor_gate;

// The object header is the first member, so the pointer from object_alloc serves both as an object
// and as this client.
struct tap_gate_client {
    object ob;
};

// Waiting on the condition gives up the gate's lock, which lets the test set release meanwhile.
// Once release is true, later notices pass straight through.
void tap_gate_notify(tap_gate_client*, symbol*, symbol* msg, void*, void*)
{
    if (msg != gensym("attr_modified"))
        return;
    std::unique_lock<std::mutex> held(g_tap_monitor_gate.lock);
    g_tap_monitor_gate.inside = true;
    g_tap_monitor_gate.changed.notify_all();
    g_tap_monitor_gate.changed.wait(held, [] { return g_tap_monitor_gate.release; });
}

// True once the thread sleeps in a futex (blocked on a lock).
bool tap_thread_blocked(pid_t tid)
{
    // The kernel puts the number of the system call a blocked thread is in first on this line. For
    // a running thread it writes a word instead, so the read into a long fails and the answer is
    // false.
    std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long call = -1;
    return f >> call && call == SYS_futex;
}

atom long_atom(t_atom_long n)
{
    atom a;
    atom_setlong(&a, n);
    return a;
}

TEST_F(WiretapModule, IdsAreTakenAsAskedOrLowestFreeAndRunOutAtZero)
{
    EXPECT_EQ(id_of(tap(5)), 5);
    EXPECT_EQ(id_of(tap(5)), 1) << "a duplicate gets the lowest free id";
    EXPECT_EQ(id_of(tap(0)), 2);
    EXPECT_EQ(id_of(tap(1001)), 3) << "out of range";
    EXPECT_EQ(wiretap_count(), 4);
    // Ids 1, 2, 3 and 5 are in use here, so position 3, counted from zero, holds id 5.
    EXPECT_EQ(id_of(wiretap_nth(0)), 1) << "the list is in id order";
    EXPECT_EQ(id_of(wiretap_nth(3)), 5);
    while (wiretap_count() < 1000)
        tap(0);
    object* none = tap(7);
    EXPECT_EQ(id_of(none), 0) << "all 1,000 in use";
    drop(none);
    EXPECT_EQ(id_of(tap(0)), 0) << "freeing an id-0 watchpoint frees no id";
    // The second watchpoint made holds id 1, so dropping it leaves 1 as the one free id, and the
    // next request gets it.
    drop(taps_[1]);
    EXPECT_EQ(id_of(tap(0)), 1);
}

TEST_F(WiretapModule, ActionsMapToFlagsAndBack)
{
    struct Case {
        t_atom_long flags, index;
    };
    // Flags 0, 1, 2, 3 and 5 have an action of their own. The other values tried, 4, 6 and 9, fall
    // back to index 0, so the mapping back to flags cannot restore them.
    for (Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{4, 0}, Case{5, 4}, Case{6, 0}, Case{9, 0}})
        EXPECT_EQ(wiretap_action_index(c.flags), c.index) << "flags " << c.flags;
    const t_atom_long flags[] = {0, 1, 2, 3, 5};
    for (t_atom_long i = 0; i < 5; ++i)
        EXPECT_EQ(wiretap_action_flags(i), flags[i]);
}

TEST_F(WiretapModule, TheOutletFeedsMonitorOnlyWhileTracing)
{
    object* t = tap(1, WIRETAP_WATCH);
    ASSERT_EQ(outlet_bang(patch_.src->out), 1);
    EXPECT_EQ(wiretap_messagecount(t), 1);
    t_atom_long ac = 0;
    atom* av = nullptr;
    object_attr_getvalueof(t, gensym("lastmessage"), &ac, &av);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(atom_getsym(av), gensym("bang"));
    sysmem_freeptr(av);

    msg_debug_settracing(0);  // as under the runtime's flags 6: nothing is recorded
    outlet_bang(patch_.src->out);
    monitor(t, "foo", {long_atom(1)});
    EXPECT_EQ(wiretap_messagecount(t), 1);
    EXPECT_EQ(wiretap_historycount(t), 1);
}

// Atomic because the hook runs on the thread that sends, which is not always the test's own.
std::atomic<int> g_tap_changes{0};

void count_tap_change(object*)
{
    ++g_tap_changes;
}

// The window's hook hears each recorded message and each change of flags, on the thread that
// made it; nothing while messages are not traced.
TEST_F(WiretapModule, RecordsAndNewFlagsAreReported)
{
    object* t = tap(1, WIRETAP_WATCH);
    g_tap_changes = 0;
    wiretap_setchanged(&count_tap_change);
    // Joining before the count is read means the hook's call on that thread has finished.
    std::thread([this] { outlet_bang(patch_.src->out); }).join();
    EXPECT_EQ(g_tap_changes.load(), 1);
    object_attr_setlong(t, gensym("flags"), WIRETAP_WATCH | WIRETAP_BREAK);
    EXPECT_EQ(g_tap_changes.load(), 2);
    msg_debug_settracing(0);
    outlet_bang(patch_.src->out);
    EXPECT_EQ(g_tap_changes.load(), 2);
    // The hook is not tied to one watchpoint, so it is cleared before TearDown and later tests can
    // set it off.
    wiretap_setchanged(nullptr);
}

TEST_F(WiretapModule, ChangedFlagsTakeEffectOnACordIntoTheSecondInlet)
{
    struct Case {
        t_atom_long from, to, counted;
    };
    tap(0);  // keeps tracing on while each case's watchpoint is freed
    // The flags after the change decide the outcome: 5 counts and posts the message, while 0 and 2
    // do neither, whatever was set before.
    for (Case c : {Case{1, 5, 1}, Case{2, 5, 1}, Case{1, 0, 0}, Case{5, 2, 0}}) {
        object* t = tap(0, c.from);
        object_attr_setlong(t, gensym("flags"), c.to);
        EXPECT_EQ(object_attr_getlong(t, gensym("flags")), c.to);
        core_.posts.clear();
        outlet_int(patch_.src->out, 9);
        EXPECT_EQ(wiretap_messagecount(t), c.counted) << c.from << " to " << c.to;
        // An int is posted without its selector but keeps the space after it, hence two spaces
        // before the 9.
        const bool posted = !core_.posts.empty() && core_.posts[0].text == "(to dbg_receiver)  9";
        EXPECT_EQ(posted, c.to == 5) << c.from << " to " << c.to;
        drop(t);
    }
}

TEST_F(WiretapModule, PrintPostsTheMessageToItsDestination)
{
    struct Case {
        t_atom_long flags;
        const char* selector;
        std::vector<atom> args;
        const char* posted;  // null: nothing
    };
    // The text is the destination, the selector, a space and the arguments. For int and list the
    // selector is left blank, and bang without arguments ends in the space. Flags 1 record without
    // posting.
    const std::vector<Case> cases = {
        {5, "foo", {long_atom(1), long_atom(2)}, "(to dbg_receiver) foo 1 2"},
        {5, "int", {long_atom(7)}, "(to dbg_receiver)  7"},
        {5, "list", {long_atom(3), long_atom(4)}, "(to dbg_receiver)  3 4"},
        {5, "bang", {}, "(to dbg_receiver) bang "},
        {1, "foo", {long_atom(1)}, nullptr},
    };
    tap(0);  // keeps tracing on while each case's watchpoint is freed
    for (const Case& c : cases) {
        object* t = tap(0, c.flags);
        core_.posts.clear();
        monitor(t, c.selector, c.args);
        if (!c.posted) {
            EXPECT_TRUE(core_.posts.empty()) << c.selector;
        } else {
            ASSERT_EQ(core_.posts.size(), 1u) << c.selector;
            EXPECT_EQ(core_.posts[0].text, c.posted);
            EXPECT_EQ(core_.posts[0].kind, 4);
            EXPECT_EQ(core_.posts[0].flags, 7);
        }
        drop(t);
    }
}

TEST_F(WiretapModule, HistoryKeepsTheNewest2048AtomsOldestFirst)
{
    object* t = tap(0);
    monitor(t, "int", {long_atom(1)});
    EXPECT_EQ(text(wiretap_recenttext(t)), "") << "one atom: the history cell is empty";
    // With the first int this makes 2,049 atoms, one more than the history holds, so the 1 falls
    // out and 2 becomes the oldest.
    for (t_atom_long i = 2; i <= 2049; ++i)
        monitor(t, "int", {long_atom(i)});
    EXPECT_EQ(wiretap_historycount(t), 2048);
    const std::string all = text(wiretap_historytext(t));
    EXPECT_EQ(all.substr(0, 6), "2 3 4 ") << "the oldest atom was dropped";
    EXPECT_EQ(all.substr(all.size() - 9), "2048 2049");
    // The recent text runs the other way from the history text: newest first, and three atoms at
    // most here.
    EXPECT_EQ(text(wiretap_recenttext(t)), "2048 2047 2046");

    wiretap_sethistoryrecording(t, 0);
    monitor(t, "int", {long_atom(5)});
    EXPECT_EQ(wiretap_historycount(t), 2048);
    // Messages are still counted while history recording is off: 2,049 before it and one after.
    EXPECT_EQ(wiretap_messagecount(t), 2050);
    wiretap_clearhistory(t);
    EXPECT_EQ(text(wiretap_historytext(t)), "");
}

TEST_F(WiretapModule, FreeingTheLastWatchpointSwitchesTracingOff)
{
    object* a = tap(0);
    object* b = tap(0);
    drop(a);
    EXPECT_EQ(g_msg_debug_tracing.load(), 1);
    drop(b);
    EXPECT_EQ(g_msg_debug_tracing.load(), 0);
    // Exactly one redraw over both drops: freeing the first left tracing on, so it asked for none.
    EXPECT_EQ(core_.redraws, 1) << "the cords redraw with the tracing state";
}

TEST_F(WiretapModule, FreeingWaitsForAMonitorRunningOnTheSchedulerThread)
{
    tap(0);  // keeps tracing on
    object* t = tap(0, 5);
    // The freer thread will free this watchpoint, so TearDown must not.
    std::erase(taps_, t);
    static kivclass* gate_class = [] {
        kivclass* c = class_new("wiretap_test_gate", nullptr, nullptr, sizeof(tap_gate_client), nullptr, 0);
        class_addmethod(c, kiv::objects::as_method(&tap_gate_notify), "notify", atomtype_cant, 0);
        return c;
    }();
    auto* client = static_cast<object*>(object_alloc(gate_class));
    // Attaching makes the client hear the watchpoint's change notices, which is what brings the
    // sending thread to the gate.
    ASSERT_EQ(object_attach_byptr(client, t), 0);
    // Reset before the sender starts, or a release left from an earlier run would let it through
    // without stopping.
    g_tap_monitor_gate.inside = g_tap_monitor_gate.release = false;

    // The scheduler thread sends inside its timer region.
    t_critical region = scheduler_get_timer_critical(scheduler_fromobject(&patch_.src->ob));
    std::thread sender([&] {
        critical_enter(region);
        outlet_int(patch_.src->out, 3);
        critical_exit(region);
    });
    {
        std::unique_lock<std::mutex> held(g_tap_monitor_gate.lock);
        ASSERT_TRUE(g_tap_monitor_gate.changed.wait_for(held, std::chrono::seconds(10),
                                                        [] { return g_tap_monitor_gate.inside; }));
    }
    std::atomic<pid_t> freer_tid{0};
    std::atomic<bool> freed{false};
    std::thread freer([&] {
        // Published before the removal starts; zero tells the waiting loop that there is no thread
        // to look up yet.
        freer_tid = gettid();
        wiretap_remove(t);
        object_free(t);
        freed = true;
    });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Ends when the freer has finished, sleeps on a lock or runs out of time. A finished free is
    // the failure the next check catches.
    while (!freed && !(freer_tid && tap_thread_blocked(freer_tid)) && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    EXPECT_FALSE(freed.load()) << "the watchpoint was freed while its monitor ran";
    {
        std::lock_guard<std::mutex> held(g_tap_monitor_gate.lock);
        // Set under the gate's lock so the waiting thread cannot miss the change between testing
        // the condition and going to sleep.
        g_tap_monitor_gate.release = true;
    }
    g_tap_monitor_gate.changed.notify_all();
    sender.join();
    freer.join();
    // The client outlives both threads because the sender may still be inside its notify method
    // until it is joined.
    object_free(client);
    std::lock_guard<std::mutex> guard(core_.lock);
    ASSERT_FALSE(core_.posts.empty());
    EXPECT_EQ(core_.posts[0].text, "(to dbg_receiver)  3") << "the monitor ran to its end";
}

}  // namespace
