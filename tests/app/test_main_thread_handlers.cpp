// The main-thread handlers and the "kivapplication" object: rate limits, intervals from the
// application object, the debugger's hold, nested runs and quitting, triggers during
// shutdown, focus changes, and the parameters the application handles.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <juce_events/juce_events.h>

#include "appobject/app_object.h"
#include "appobject/kivapplication.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/object.h"
#include "kiv/outlet.h"
#include "kiv/qelem.h"
#include "kiv/sched.h"
#include "kiv/symbol.h"
#include "kiv/systimer.h"
#include "messages/msg_debug_hooks.h"
#include "shell/kiv_application.h"
#include "shell/main_thread_handlers.h"
#include "shell/process_command_line.h"
#include "shell/run_loop.h"
#include "shell/startup.h"
#include "shell/startup_state.h"

namespace {

using kiv::app::MainThreadEventHandler;

double now_ms()
{
    return systimer_gettime();
}

// Runs the toolkit's message loop on this thread until the condition holds or the time is up.
bool dispatch_until(const std::function<bool()>& done, int limit_ms = 10000)
{
    auto* mm = juce::MessageManager::getInstance();
    const double end = now_ms() + limit_ms;
    while (!done() && now_ms() < end)
        mm->runDispatchLoopUntil(5);
    return done();
}

// Records when each run started and ended; may do something inside a run.
struct RecordingHandler : MainThreadEventHandler {
    explicit RecordingHandler(double interval) : MainThreadEventHandler(interval) {}
    void handleEvent() override
    {
        starts.push_back(now_ms());
        if (during)
            during(*this);
        ends.push_back(now_ms());
    }
    std::vector<double> starts;
    std::vector<double> ends;
    std::function<void(RecordingHandler&)> during;
};

// Runs the loop until a message posted now has been handled: every message posted before it has
// been handled too.
void dispatch_pending()
{
    bool handled = false;
    juce::MessageManager::callAsync([&handled] { handled = true; });
    dispatch_until([&handled] { return handled; });
}

// The toolkit's message manager, made on this thread before a handler posts anything, and
// gone again after the case.
class MainThreadHandler : public ::testing::Test {
protected:
    void SetUp() override { juce::MessageManager::getInstance(); }
    void TearDown() override { juce::MessageManager::deleteInstance(); }
};

TEST_F(MainThreadHandler, TenTriggersFromSeveralThreadsWithinOneIntervalGiveOneRun)
{
    RecordingHandler h(150);
    h.triggerEvent();
    dispatch_until([&] { return h.ends.size() == 1; });
    ASSERT_EQ(h.ends.size(), 1u);
    std::vector<std::thread> threads;
    for (int t = 0; t < 5; ++t)
        threads.emplace_back([&] {
            h.triggerEvent();
            h.triggerEvent();
        });
    for (auto& t : threads)
        t.join();
    // Idle: no run waits or is scheduled, so none can follow.
    ASSERT_TRUE(dispatch_until([&] { return h.idle(); }));
    EXPECT_EQ(h.starts.size(), 2u);
    // A timer waits whole milliseconds; the toolkit's timers, which may fire early, are not trusted.
    EXPECT_GE(h.starts.back() - h.ends.front(), 149);
}

TEST_F(MainThreadHandler, ATriggerDuringARunGivesOneMoreRunAboutOneIntervalAfterIt)
{
    RecordingHandler h(60);
    h.during = [](RecordingHandler& self) {
        if (self.starts.size() == 1) {
            self.triggerEvent();
            self.triggerEvent();
        }
    };
    h.triggerEvent();
    ASSERT_TRUE(dispatch_until([&] { return h.ends.size() == 2 && h.idle(); }));
    ASSERT_EQ(h.starts.size(), 2u);
    const double gap = h.starts[1] - h.ends[0];
    EXPECT_GE(gap, 59);  // a timer waits whole milliseconds
    EXPECT_LT(gap, 5000);  // not a speed check: the bound leaves room for a loaded machine
}

// Soon after a run the next waits on a timer; long after it, a posted message serves it.
TEST_F(MainThreadHandler, ALateTriggerPostsAMessageAndAnEarlyOneStartsATimer)
{
    // The early trigger's interval leaves room for a loaded machine between the two triggers.
    struct Case {
        int wait_ms;
        double interval;
        bool timer;
    };
    for (const Case c : {Case{0, 2000, true}, Case{80, 50, false}}) {
        SCOPED_TRACE(c.wait_ms);
        RecordingHandler h(c.interval);
        h.triggerEvent();
        dispatch_until([&] { return h.ends.size() == 1; });
        ASSERT_EQ(h.ends.size(), 1u);
        // The second trigger comes wait_ms after the run ended.
        while (now_ms() - h.ends.front() < c.wait_ms)
            std::this_thread::yield();
        h.triggerEvent();
        EXPECT_EQ(h.isTimerRunning(), c.timer);
        dispatch_until([&] { return h.ends.size() == 2; });
        EXPECT_EQ(h.ends.size(), 2u);
    }
}

// The program's layers with the "kivapplication" object.
class KivApplicationObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        juce::MessageManager::getInstance();
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
        kiv::app::clear_quit_request();
        app = kiv::app::kivapplication_instance();
        ASSERT_NE(app, nullptr);
    }
    void TearDown() override
    {
        kiv::app::stop_layers();
        kiv::app::clear_quit_request();
    }
    object* app = nullptr;
};

TEST_F(KivApplicationObject, RefreshRateAndEventIntervalSetTheHandlersIntervals)
{
    object* kiv = kiv::app::app_object();
    auto* queue = kiv::app::kivapplication_handler(0);
    auto* redraw = kiv::app::kivapplication_handler(1);
    auto* poll = kiv::app::kivapplication_handler(2);
    struct Case {
        double rate;
        double interval;
    };
    for (const Case c : {Case{0.5, 33.333333333333336}, Case{60, 1000.0 / 60}, Case{0, 33.333333333333336}}) {
        SCOPED_TRACE(c.rate);
        object_attr_setfloat(kiv, gensym("refreshrate"), c.rate);
        EXPECT_EQ(redraw->interval(), c.interval);
    }
    object_attr_setlong(kiv, gensym("eventinterval"), 7);
    EXPECT_EQ(queue->interval(), 7.0);
    EXPECT_EQ(poll->interval(), 7.0);
    EXPECT_EQ(redraw->interval(), 33.333333333333336);
    // Later starts in this process read the setting back.
    object_attr_setlong(kiv, gensym("eventinterval"), 2);
}

// While the debugger holds execution the deferred queue and the scheduler's poll wait and the
// redraw queue runs; while the scheduler runs in its own thread the main thread never polls it.
// The timer thread is stopped, so only the main thread's poll runs clocks.
TEST_F(KivApplicationObject, DebuggerHoldAndPreemptionKeepTheirJobsWaitingButRunRedraws)
{
    static int queued;
    static int redrawn;
    static std::atomic<int> ticks;
    struct Case {
        int hold;
        char preempt;
        int queued;
        int ticks;
    };
    auto handlers_idle = [] {
        for (int i = 0; i < 3; ++i)
            if (!kiv::app::kivapplication_handler(i)->idle())
                return false;
        return true;
    };
    // The reading the timer thread would take: never behind the scheduler's own time, which an
    // earlier case of this process may have run ahead of the timer (and which only moves forward).
    auto timer_reading = [] {
        double scheduler = 0;
        clock_getftime_nocache(&scheduler);
        return std::max(systimer_gettime(), scheduler);
    };
    systimer_stop();
    for (const Case c : {Case{1, 0, 0, 0}, Case{0, 1, 1, 0}, Case{1, 1, 0, 0}, Case{0, 0, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << "hold " << c.hold << " preempt " << int(c.preempt));
        queued = redrawn = 0;
        ticks = 0;
        t_qelem* q = qelem_new(nullptr, [](void*) { ++queued; });
        t_sysqelem* r = sysqelem_new(nullptr, [](void*, t_sysqelem*) { ++redrawn; }, nullptr, nullptr);
        void (*tick)(void*) = [](void*) { ++ticks; };
        t_clock* clock = clock_new(nullptr, reinterpret_cast<method>(reinterpret_cast<void (*)()>(tick)));
        kiv::objects::g_msg_debug_intraceloop.store(c.hold);
        __atomic_store_n(&g_kiv_preempt, c.preempt, __ATOMIC_RELEASE);
        qelem_set(q);
        sysqelem_set(r);
        clock_delay(clock, 0);
        systimer_settime(timer_reading());
        kiv::app::kivapplication_triggerschedpoll();
        // The jobs let through run; those held back do not, once every handler has run and
        // none is asked for again.
        dispatch_until([&] { return redrawn == 1 && queued == c.queued && ticks == c.ticks && handlers_idle(); });
        EXPECT_TRUE(handlers_idle());
        EXPECT_EQ(queued, c.queued);
        EXPECT_EQ(redrawn, 1);
        EXPECT_EQ(ticks, c.ticks);

        // Released, the waiting jobs run at the next request.
        kiv::objects::g_msg_debug_intraceloop.store(0);
        __atomic_store_n(&g_kiv_preempt, 0, __ATOMIC_RELEASE);
        kiv::app::kivapplication_triggerscheddequeue();
        systimer_settime(timer_reading());
        kiv::app::kivapplication_triggerschedpoll();
        dispatch_until([] { return queued == 1 && ticks == 1; });
        EXPECT_EQ(queued, 1);
        EXPECT_EQ(ticks, 1);
        freeobject(reinterpret_cast<object*>(clock));
        qelem_free(q);
        object_free(r);
    }
    systimer_start(0);
}

TEST_F(KivApplicationObject, QuitLeavesOneNestedRunAndQuitsOnlyWithTheFlagAtDepthZero)
{
    auto quit = [this](t_atom_long flag) { object_method(app, gensym("quit"), reinterpret_cast<void*>(flag)); };
    quit(0);
    EXPECT_EQ(kiv::app::kivapplication_depth(), 0);
    EXPECT_FALSE(kiv::app::quit_requested());

    std::vector<long> depths;
    juce::MessageManager::callAsync([&] {
        depths.push_back(kiv::app::kivapplication_depth());
        juce::MessageManager::callAsync([&] {
            depths.push_back(kiv::app::kivapplication_depth());
            quit(1);
        });
        object_method(app, gensym("run"));
        depths.push_back(kiv::app::kivapplication_depth());
        quit(0);
    });
    object_method(app, gensym("run"));
    EXPECT_EQ(depths, (std::vector<long>{1, 2, 1}));
    EXPECT_EQ(kiv::app::kivapplication_depth(), 0);
    EXPECT_FALSE(kiv::app::quit_requested());

    // Through the web-view hook to the program's quit.
    quit(1);
    EXPECT_TRUE(kiv::app::quit_requested());
}

// Triggers from other threads while the program shuts down and after it must do nothing.
TEST(KivApplicationShutdown, TriggersFromOtherThreadsDuringAndAfterShutdownDoNothing)
{
    juce::MessageManager::getInstance();
    ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
    std::atomic<bool> stop{false};
    std::atomic<long> calls{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            while (!stop.load()) {
                kiv::app::kivapplication_triggerscheddequeue();
                kiv::app::kivapplication_triggersysqelemdequeue();
                kiv::app::kivapplication_triggerschedpoll();
                ++calls;
            }
        });
    // The loop handles what the triggers asked for while they go on.
    dispatch_until([&] { return calls.load() > 1000; });
    EXPECT_GT(calls.load(), 1000);
    kiv::app::stop_layers();
    EXPECT_EQ(kiv::app::kivapplication_instance(), nullptr);
    const long at_shutdown = calls.load();
    // The threads go on triggering after the shutdown.
    const double limit = now_ms() + 10000;
    while (calls.load() <= at_shutdown + 1000 && now_ms() < limit)
        std::this_thread::yield();
    stop = true;
    for (auto& t : threads)
        t.join();
    EXPECT_GT(calls.load(), at_shutdown + 1000);
    // A loop run after the shutdown finds nothing of theirs to do; its message manager goes too.
    dispatch_pending();
    juce::MessageManager::deleteInstance();
    kiv::app::clear_quit_request();
}

// With the program's layers, whose toolkit the background hides the temporary windows of.
using KivApplicationFocus = KivApplicationObject;

TEST_F(KivApplicationFocus, BackgroundSuspendsAndForegroundResumesOnceASide)
{
    const long suspends_before = kiv::app::sched_appsuspendchanges();
    kiv::app::KivApplication application{kiv::app::CommandLine{}};
    struct Step {
        bool foreground;
        bool suspended;
    };
    const Step steps[] = {{true, false},  {false, true}, {false, true}, {false, true},
                          {true, false},  {true, false}, {false, true}, {true, false}};
    for (const Step& s : steps) {
        application.focus_changed(s.foreground);
        EXPECT_EQ(kiv::app::sched_appsuspended(), s.suspended);
    }
    // Two suspensions and two resumptions.
    EXPECT_EQ(kiv::app::sched_appsuspendchanges() - suspends_before, 4);
}

std::vector<t_atom_long> g_suspend_probe_values;

void suspend_probe_int(object*, t_atom_long n)
{
    g_suspend_probe_values.push_back(n);
}

// An outlet stored in the "##suspend##" cell hears 0 when the program goes to the background and
// 1 when it comes back, from the deferred queue; an empty cell sends nothing.
TEST_F(KivApplicationFocus, TheSuspendCellsOutletHearsZeroThenOne)
{
    auto** cell = static_cast<void**>(gensym("##suspend##")->binding);
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(*cell, nullptr);
    kivclass* c = class_new("suspendprobe", nullptr, nullptr, sizeof(object), nullptr, 0);
    class_addmethod(c, reinterpret_cast<method>(reinterpret_cast<void (*)()>(&suspend_probe_int)), "int",
                    atomtype_long, 0);
    class_register(gensym("nobox"), c);
    object* owner = static_cast<object*>(object_alloc(c));
    object* receiver = static_cast<object*>(object_alloc(c));
    void* out = outlet_append(owner, nullptr, nullptr);
    ASSERT_EQ(outlet_add(out, receiver), 0);
    g_suspend_probe_values.clear();
    kiv::app::KivApplication application{kiv::app::CommandLine{}};
    // Nothing stored: the change goes by unheard.
    application.focus_changed(false);
    sched_dequeue();
    *cell = out;
    application.focus_changed(true);
    application.focus_changed(false);
    EXPECT_TRUE(g_suspend_probe_values.empty()) << "sent before the deferred queue ran";
    sched_dequeue();
    EXPECT_EQ(g_suspend_probe_values, (std::vector<t_atom_long>{1, 0}));
    application.focus_changed(true);
    sched_dequeue();
    EXPECT_EQ(g_suspend_probe_values, (std::vector<t_atom_long>{1, 0, 1}));
    *cell = nullptr;
    object_free(receiver);
    object_free(owner);
}

TEST_F(KivApplicationObject, ParametersOpenFilesFollowLinksAndMarkTheHostLaunch)
{
    const std::string dir = ::testing::TempDir() + "kiv_parameters";
    std::filesystem::create_directories(dir);
    const std::string a = dir + "/a.kivpat";
    const std::string b = dir + "/b.kivpat";
    std::ofstream(a) << "{}";
    std::ofstream(b) << "{}";
    struct Case {
        std::vector<std::string> parameters;
        std::vector<std::string> opened;
        char host_launch;
    };
    const Case cases[] = {
        {{a, "/sms", "7400", b}, {a}, 1},
        {{"jqv_12", a}, {}, 1},
        {{"q52kiv://package/name%20x/more", b}, {}, 0},
        {{"q52kiv://package", b}, {}, 0},
        {{dir + "/no/such/x.kivpat", a}, {a}, 0},
        {{"-psn_1_2", "-x", " \"" + a + "\" "}, {a}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters.front());
        g_kiv_arvostartup = 0;
        std::vector<std::string> opened;
        kiv::app::process_command_line(c.parameters, [&](const std::string& f) {
            opened.push_back(f);
            return true;
        });
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(g_kiv_arvostartup, c.host_launch);
    }
    g_kiv_arvostartup = 0;
    std::filesystem::remove_all(dir);
}

TEST(ApplicationCommandLine, AnotherInstancesCommandLineKeepsQuotedWordsWhole)
{
    EXPECT_EQ(kiv::app::split_command_line("a.kivpat \"my file.kivpat\"  /sms 7400"),
              (std::vector<std::string>{"a.kivpat", "\"my file.kivpat\"", "/sms", "7400"}));
}

}  // namespace
