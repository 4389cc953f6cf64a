// The main loop: what ends it, what it runs before ending, that it sleeps while nothing is asked
// for, and (with a display) that it handles window events the toolkit has already read.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <X11/Xlib.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiv/object.h"
#include "kiv/qelem.h"
#include "kiv/sched.h"
#include "kiv/symbol.h"
#include "kiv/systimer.h"
#include "classes/method_call.h"
#include "shell/run_loop.h"
#include "shell/startup.h"

namespace {

using kiv::app::LoopEnd;
using kiv::app::MainLoop;
using kiv::objects::as_method;

class RunLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
        kiv::app::clear_quit_request();
    }
    void TearDown() override
    {
        for (t_clock* c : clocks_)
            freeobject(reinterpret_cast<object*>(c));
        kiv::app::stop_layers();
    }
    // A clock that calls fn(this) after ms milliseconds.
    void after(double ms, void (*fn)(RunLoop*))
    {
        t_clock* c = clock_new(this, as_method(fn));
        clocks_.push_back(c);
        clock_fdelay(c, ms);
    }
    static void send_quit(RunLoop*) { object_method(gensym("kiv")->binding, gensym("quit")); }
    // Runs the loop until done() holds, asked every 10 ms by a clock, or for limit_ms at most;
    // answers whether it came to hold.
    bool run_until(std::function<bool()> done, double limit_ms)
    {
        done_ = std::move(done);
        deadline_ = wall_ms() + limit_ms;
        t_clock* c = clock_new(this, as_method(+[](RunLoop* self) {
            if (self->done_() || wall_ms() > self->deadline_)
                send_quit(self);
            else
                clock_fdelay(self->poll_, 10);
        }));
        clocks_.push_back(c);
        poll_ = c;
        clock_fdelay(c, 0);
        MainLoop loop;
        const LoopEnd end = loop.run(false);
        kiv::app::clear_quit_request();
        return end == LoopEnd::quit && done_();
    }
    static double wall_ms()
    {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
    }

    std::function<bool()> done_;
    double deadline_ = 0;
    t_clock* poll_ = nullptr;

    std::vector<t_clock*> clocks_;
    std::atomic<int> ticks{0};
};

double thread_cpu_ms()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

TEST_F(RunLoop, QuitToTheApplicationObjectEndsTheRunAfterQueuedWork)
{
    // Queued before the loop exists, as loading does.
    static std::atomic<int> ran{0};
    ran = 0;
    t_qelem* q = qelem_new(nullptr, [](void*) { ++ran; });
    qelem_set(q);
    MainLoop loop;
    after(20, &RunLoop::send_quit);
    EXPECT_EQ(loop.run(false), LoopEnd::quit);
    EXPECT_EQ(ran.load(), 1);
    EXPECT_TRUE(kiv::app::quit_requested());
    qelem_free(q);
}

// The kernel's queued work and its clocks run as asynchronous messages of the toolkit: the
// toolkit's listeners see each inside a context of that kind, one deep.
TEST_F(RunLoop, QueuedWorkAndClocksRunInsideAnAsyncMessageContext)
{
    struct Listener : juce::EventContextListener {
        std::vector<int> open;
        void eventContextBegin(EventContextType type, void*, int) override { open.push_back(type); }
        void eventContextEnd(int) override { open.pop_back(); }
    };
    static Listener listener;
    static std::vector<std::vector<int>> seen;  // open contexts, when the queue ran and the clock
    listener.open.clear();
    seen.clear();
    auto* mm = juce::MessageManager::getInstance();
    mm->addEventContextListener(&listener);
    t_qelem* q = qelem_new(nullptr, [](void*) { seen.push_back(listener.open); });
    qelem_set(q);
    MainLoop loop;
    after(5, [](RunLoop* self) {
        seen.push_back(listener.open);
        send_quit(self);
    });
    EXPECT_EQ(loop.run(false), LoopEnd::quit);
    mm->removeEventContextListener(&listener);
    qelem_free(q);

    // Work whose next allowed run is more than a millisecond away is armed on a toolkit timer
    // (as a loaded machine makes the clock's), which then runs it as an asynchronous message.
    const int async_message = juce::EventContextListener::asyncMessage;
    const int timer = juce::EventContextListener::timer;
    ASSERT_EQ(seen.size(), 2u);
    for (const std::vector<int>& open : seen)
        EXPECT_TRUE(open == std::vector<int>{async_message} || open == (std::vector<int>{timer, async_message}))
            << ::testing::PrintToString(open);
    EXPECT_TRUE(listener.open.empty());
}

TEST_F(RunLoop, QuitAskedBeforeTheRunEndsItAtOnce)
{
    MainLoop loop;
    send_quit(this);  // as a loadbang would
    after(60000, [](RunLoop*) {});
    const double began = wall_ms();
    EXPECT_EQ(loop.run(false), LoopEnd::quit);
    EXPECT_LT(wall_ms() - began, 30000);  // a hang detector: well short of the clock's minute
}

TEST_F(RunLoop, SigintAndSigtermEndTheRunAndTheHandlersGoWithTheLoop)
{
    for (const int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        static int s_sig;
        s_sig = sig;
        {
            MainLoop loop;
            after(20, [](RunLoop*) { raise(s_sig); });
            EXPECT_EQ(loop.run(false), LoopEnd::signal);
        }
        struct sigaction now {};
        sigaction(sig, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL);
    }
}

// A signal that comes while a modal loop runs (a panel, a dialog, a menu) ends that loop, and
// the run then ends on it.
std::atomic<bool> s_run_loop_modal_shown{false};
int s_run_loop_modal_result = -1;

class RunLoopModalGuard : public juce::Timer {
public:
    RunLoopModalGuard() { startTimer(30000); }
    ~RunLoopModalGuard() override { stopTimer(); }
    void timerCallback() override { juce::ModalComponentManager::getInstance()->cancelAllModalComponents(); }
};

TEST_F(RunLoop, ASignalDuringAModalLoopEndsItAndTheRun)
{
    s_run_loop_modal_shown = false;
    s_run_loop_modal_result = -1;
    MainLoop loop;
    RunLoopModalGuard guard;  // a hang detector: ends the modal loop well after the signal
    after(20, [](RunLoop*) {
        juce::Component modal;
        modal.setSize(20, 20);
        modal.enterModalState(false);
        s_run_loop_modal_shown = true;
        s_run_loop_modal_result = modal.runModalLoop();
    });
    std::thread signaller([] {
        const double began = wall_ms();
        while (!s_run_loop_modal_shown && wall_ms() - began < 30000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        kill(getpid(), SIGTERM);
    });
    const double began = wall_ms();
    EXPECT_EQ(loop.run(false), LoopEnd::signal);
    signaller.join();
    EXPECT_TRUE(s_run_loop_modal_shown);
    EXPECT_EQ(s_run_loop_modal_result, 0);
    EXPECT_LT(wall_ms() - began, 20000);
}

// Each tick defers a count to the main queue and sets the next clock, three times: the run
// ends only when the last deferred count has run.
void tick(RunLoop* t);

struct Ticker : RunLoop {
    using RunLoop::after;
    using RunLoop::ticks;
};

std::atomic<int> s_deferred{0};

void count_deferred(object*, symbol*, short, atom*)
{
    ++s_deferred;
}

void tick(RunLoop* r)
{
    auto* t = static_cast<Ticker*>(r);
    defer_low(nullptr, as_method(&count_deferred), nullptr, 0, nullptr);
    if (++t->ticks < 3)
        t->after(10, &tick);
}

TEST_F(Ticker, UntilIdleEndsWhenNoClockIsSetAndNothingIsQueued)
{
    s_deferred = 0;
    {
        MainLoop loop;
        EXPECT_EQ(loop.run(true), LoopEnd::idle);  // nothing at all
    }
    MainLoop loop;
    after(10, &tick);
    EXPECT_EQ(loop.run(true), LoopEnd::idle);
    EXPECT_EQ(ticks.load(), 3);
    EXPECT_EQ(s_deferred.load(), 3);
    EXPECT_FALSE(kiv::app::quit_requested());
}

// Waiting for a clock far off costs next to no processor time: the loop sleeps.
TEST_F(RunLoop, SleepsWhileNothingIsDue)
{
    MainLoop loop;
    // A delay counts from the scheduler's time, which trails the timer by the age of the
    // timer's reading at the last poll (tens of milliseconds on a loaded machine): the clock
    // is due that much sooner.
    const double wall = wall_ms();
    double scheduler_now = 0;
    scheduler_gettime_nocache(scheduler_getglobal(), &scheduler_now);
    const double trailing = std::max(0.0, systimer_gettime() - scheduler_now);
    after(400, [](RunLoop*) {});
    const double cpu = thread_cpu_ms();
    EXPECT_EQ(loop.run(true), LoopEnd::idle);
    EXPECT_GE(wall_ms() - wall, 400 - trailing - 5);
    EXPECT_LT(thread_cpu_ms() - cpu, 100);
}

// A clock set from another thread while the loop sleeps its one-second wait fires long before
// that wait ends: the set wakes the loop. (Its delay counts from the scheduler's logical time,
// which stands still while nothing is due, so it may fire early, never late.)
TEST_F(RunLoop, ClockSetFromAnotherThreadWakesTheSleepingLoop)
{
    static std::atomic<double> s_fired{0};
    s_fired = 0;
    MainLoop loop;
    t_clock* c = clock_new(this, as_method(+[](RunLoop*) {
        s_fired = wall_ms();
        kiv::app::request_quit();
    }));
    clocks_.push_back(c);
    double set_at = 0;
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));  // the loop is asleep
        set_at = wall_ms();
        clock_fdelay(c, 50);
    });
    const LoopEnd end = loop.run(false);
    setter.join();
    EXPECT_EQ(end, LoopEnd::quit);
    ASSERT_GT(s_fired.load(), 0);
    // A lost wake-up would leave the loop in its 1000 ms idle wait, firing about 850 ms after
    // the clock was set; the margin below that is for loaded machines.
    EXPECT_LT(s_fired.load() - set_at, 750);
}

// A window event that the toolkit's connection read during a round trip of its own (here, the
// pointer query of the realtime modifier keys) waits in Xlib's queue with nothing left on the
// connection's socket: the loop still handles it, with no other input arriving.
TEST_F(RunLoop, HandlesWindowEventsTheToolkitAlreadyRead)
{
    if (getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";
    struct PaintedWindow : juce::Component {
        void paint(juce::Graphics&) override { painted = true; }
        bool painted = false;
    } window;
    window.setBounds(60, 60, 120, 90);
    window.addToDesktop(0);
    window.setVisible(true);
    ASSERT_NE(window.getPeer(), nullptr);
    // The window's own events (its mapping, then the exposure it paints for) are handled first.
    ASSERT_TRUE(run_until([&] { return window.painted; }, 10000));
    ASSERT_EQ(window.getWidth(), 120);
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XResizeWindow(other, static_cast<::Window>(reinterpret_cast<uintptr_t>(window.getPeer()->getNativeHandle())), 200, 150);
    XSync(other, False);
    XCloseDisplay(other);
    // The reply to the query comes after the resize's events: Xlib reads them all and queues
    // the events.
    juce::ModifierKeys::getCurrentModifiersRealtime();
    EXPECT_EQ(window.getWidth(), 120);
    EXPECT_TRUE(run_until([&] { return window.getWidth() == 200; }, 10000)) << window.getWidth();
}

}  // namespace
