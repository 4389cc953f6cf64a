// The timer thread: one thread per start, idle sleeps, wake-ups for clocks set from other
// threads, polls in overdrive and through the main thread, takeover, and stopping.
// Timing assertions are generous: the machine may be loaded.
#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/systimer.h"
#include "test_sched_support.h"

namespace {

using namespace std::chrono_literals;

// Thread ids of this process whose name is "timer".
std::vector<std::string> timer_threads()
{
    std::vector<std::string> out;
    DIR* dir = opendir("/proc/self/task");
    if (!dir)
        return out;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name == "timer")
            out.push_back(e->d_name);
    }
    closedir(dir);
    return out;
}

// Thread ids of this process.
std::set<std::string> all_threads()
{
    std::set<std::string> out;
    DIR* dir = opendir("/proc/self/task");
    if (!dir)
        return out;
    while (dirent* e = readdir(dir))
        if (e->d_name[0] != '.')
            out.insert(e->d_name);
    closedir(dir);
    return out;
}

// The turns of the timer thread's loop, seen through the MIDI source it asks for a packet at
// the start of each turn, before it computes its wait (under the global list's mutex, which it
// holds until it waits). Installed for a test's scope.
class TimerTurns {
public:
    TimerTurns()
    {
        std::lock_guard<std::mutex> hold(lock());
        at().clear();
        sched_set_midi_source(&source);
    }
    ~TimerTurns() { sched_set_midi_source(nullptr); }
    std::vector<std::chrono::steady_clock::time_point> turns() const
    {
        std::lock_guard<std::mutex> hold(lock());
        return at();
    }

private:
    static std::mutex& lock()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<std::chrono::steady_clock::time_point>& at()
    {
        static std::vector<std::chrono::steady_clock::time_point> v;
        return v;
    }
    static long haspacket()
    {
        std::lock_guard<std::mutex> hold(lock());
        at().push_back(std::chrono::steady_clock::now());
        return 0;
    }
    static constexpr t_sysmidi_source source = {
        [] { return 0L; }, &haspacket, [](midi_packet_header*, midi_packet_buffer*) { return -1L; }, [] {}};
};

template <class Pred>
bool wait_until(Pred pred, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class Timer : public kiv::test::SchedFixture {
protected:
    void TearDown() override
    {
        systimer_stop();
        g_kiv_preempt = 0;
        kiv::sched::state().closing.store(false);
        SchedFixture::TearDown();
    }
};

// A clock callback that notes the timer reading and whether it ran on the timer thread.
struct Stamp {
    std::atomic<double> at{-1.0};
    std::atomic<long> on_timer{-1};
};
void stamp(void* arg)
{
    auto* s = static_cast<Stamp*>(arg);
    s->on_timer = isr();
    s->at = systimer_gettime();
}

TEST_F(Timer, TwoStartsStartOneThreadAndStopJoinsIt)
{
    // A start makes its thread before it returns: the threads new after both are all it made.
    // A thread run first lets a sanitizer's runtime start its own helper thread (it does at the
    // process's first thread) before the count.
    std::thread([] {}).join();
    const std::set<std::string> before = all_threads();
    systimer_start(0.0);
    systimer_start(0.0);
    std::vector<std::string> made;
    for (const std::string& tid : all_threads())
        if (!before.count(tid))
            made.push_back(tid);
    EXPECT_EQ(made.size(), 1u);
    EXPECT_TRUE(wait_until([&] { return timer_threads() == made; }, 10s));
    EXPECT_EQ(gensym("systimer_notifystartiovector")->binding, reinterpret_cast<void*>(&systimer_notifystartiovector));
    systimer_stop();
    EXPECT_TRUE(timer_threads().empty());
    systimer_stop();  // stopped already: nothing
    sched_start();
    EXPECT_TRUE(wait_until([] { return timer_threads().size() == 1; }, 10s));
}

// Its idle wait lasts seconds: the turn that ends it comes that much later than the first, with
// at most a few spurious wake-ups between (a 1 ms loop would show thousands).
TEST_F(Timer, WithNoClocksTheThreadSleeps)
{
    TimerTurns loop;
    systimer_start(0.0);
    std::vector<std::chrono::steady_clock::time_point> turns;
    ASSERT_TRUE(wait_until([&] { return !(turns = loop.turns()).empty() && turns.back() - turns.front() >= 4s; }, 20s))
        << turns.size() << " turns";
    EXPECT_LE(turns.size(), 5u);
}

TEST_F(Timer, OverdriveRunsAClockSetFromAnotherThreadWhenItIsDue)
{
    g_kiv_preempt = 1;
    TimerTurns loop;
    systimer_start(0.0);
    // Once the first turn began, a set waits for the list's mutex until the thread is asleep
    // in its idle wait.
    ASSERT_TRUE(wait_until([&] { return !loop.turns().empty(); }, 10s));
    Stamp s;
    t_clock* c = clock_new_withscheduler(&s, kiv::objects::as_method(&stamp), g);
    double set_at = 0.0;
    std::thread([&] {
        set_at = systimer_gettime();
        clock_fset(c, set_at + 10.0);
    }).join();
    ASSERT_TRUE(wait_until([&] { return s.at >= 0.0; }, 10s));
    EXPECT_EQ(s.on_timer.load(), 1);
    EXPECT_GE(s.at.load(), set_at + 10.0 - 0.01);  // never early
    EXPECT_LT(s.at.load(), set_at + 10.0 + 1000.0);
    freeobject(c);
}

TEST_F(Timer, WithoutOverdriveTheMainThreadPollsWhenTriggered)
{
    static std::mutex m;
    static std::condition_variable cv;
    static bool triggered = false;
    sched_set_triggerschedpollmethod([] {
        std::lock_guard<std::mutex> hold(m);
        triggered = true;
        cv.notify_all();
    });
    systimer_start(0.0);
    t_clock* c = make_clock(5);
    clock_fset(c, systimer_gettime() + 5.0);
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (ran_ids().empty() && std::chrono::steady_clock::now() < end) {
        std::unique_lock<std::mutex> hold(m);
        cv.wait_for(hold, 100ms, [] { return triggered; });
        triggered = false;
        hold.unlock();
        sched_poll(1);
    }
    ASSERT_EQ(ran_ids(), std::vector<int>{5});
    EXPECT_EQ(ran()[0].in_poll, 1);
}

TEST_F(Timer, SetIntervalKeepsTheMinimum)
{
    const struct {
        double ms;
        double interval;
    } cases[] = {{0.25, 1.0}, {0.0, 1.0}, {-3.0, 1.0}, {5.0, 5.0}, {1.0, 1.0}};
    for (const auto& c : cases) {
        EXPECT_EQ(systimer_setinterval(c.ms), c.ms);
        EXPECT_EQ(g_timer_increment, c.interval) << c.ms;
    }
}

// A clock callback on the timer thread that stops the timer it runs on.
std::atomic<int> g_self_stops{0};
void stop_from_inside(void*)
{
    systimer_stop();
    g_self_stops.fetch_add(1);
}

TEST_F(Timer, StoppingFromItsOwnPollEndsTheThreadAfterThatPoll)
{
    g_kiv_preempt = 1;
    g_self_stops = 0;
    systimer_start(0.0);
    t_clock* c = clock_new_withscheduler(nullptr, kiv::objects::as_method(&stop_from_inside), g);
    clock_fset(c, systimer_gettime() + 2.0);
    ASSERT_TRUE(wait_until([] { return g_self_stops.load() == 1; }, 10s));
    EXPECT_TRUE(wait_until([] { return timer_threads().empty(); }, 10s));

    Stamp s;
    t_clock* d = clock_new_withscheduler(&s, kiv::objects::as_method(&stamp), g);
    systimer_start(0.0);
    clock_fset(d, systimer_gettime() + 2.0);
    EXPECT_TRUE(wait_until([&] { return s.at >= 0.0; }, 10s));
    freeobject(c);
    freeobject(d);
}

TEST_F(Timer, TakeoverInOverdriveStopsAndRestartsTheThread)
{
    g_kiv_preempt = 1;
    systimer_start(0.0);
    int engine = 0;
    sched_set_takeover(&engine);
    EXPECT_EQ(g_sched_takeover, 1);
    EXPECT_TRUE(timer_threads().empty());
    EXPECT_NEAR(g_sched_over.time, systimer_gettime(), 100.0);

    g_sched_over.time = 90000.0;
    sched_set_takeover(nullptr);
    EXPECT_EQ(g_sched_takeover, 0);
    EXPECT_TRUE(wait_until([] { return timer_threads().size() == 1; }, 10s));
    EXPECT_NEAR(systimer_gettime(), 90000.0, 100.0);  // the timer follows the engine's clock

    sched_set_takeover(&engine);
    kiv::sched::state().closing.store(true);  // once closing, leaving takeover starts nothing
    sched_set_takeover(nullptr);
    EXPECT_TRUE(timer_threads().empty());
    g_sched_over.time = 0.0;
}

// An audio switch bound to "dsp": a long attribute "attr_dspstate".
struct dsp_switch {
    object ob;
    t_atom_long state;
};

TEST_F(Timer, CloseStopsTheTimerTheMidiDriversAndAudio)
{
    static kivclass* c = [] {
        attr_init();
        kivclass* k = class_new(kiv::test::unique_name("dspswitch").c_str(), nullptr, nullptr, sizeof(dsp_switch),
                                nullptr, 0);
        class_addattr(k, attr_offset_new("attr_dspstate", gensym("long"), 0, nullptr, nullptr,
                                         offsetof(dsp_switch, state)));
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto* audio = static_cast<dsp_switch*>(object_alloc(c));
    ASSERT_EQ(object_attr_setlong(audio, gensym("attr_dspstate"), 1), 0);
    symbol* dsp = gensym("dsp");
    void* bound = dsp->binding;
    dsp->binding = audio;
    systimer_start(0.0);
    sched_close();
    dsp->binding = bound;
    EXPECT_TRUE(timer_threads().empty());
    EXPECT_EQ(kiv::sched::midi_seam_stop_count(), 1);
    EXPECT_EQ(audio->state, 0);
    object_free(audio);
}

// ---- concurrency: run under ThreadSanitizer ----

std::atomic<long> g_fired{0};
void count_fired(void*)
{
    g_fired.fetch_add(1, std::memory_order_relaxed);
}

TEST_F(Timer, ClocksSetAndUnsetFromManyThreadsWhileTheTimerRuns)
{
    for (char overdrive : {char(1), char(0)}) {
        reset_scheduler();
        g_kiv_preempt = overdrive;
        g_fired = 0;
        std::atomic<bool> done{false};
        if (!overdrive)
            sched_set_triggerschedpollmethod([] {});
        systimer_start(0.0);
        t_scheduler* chained = make_scheduler();

        std::thread main_poller([&] {
            while (!done.load())
                sched_poll(1);  // stands in for the main thread's handler
        });
        std::vector<std::thread> setters;
        for (int t = 0; t < 4; ++t) {
            setters.emplace_back([&, t] {
                std::vector<t_clock*> mine;
                for (int i = 0; i < 8; ++i)
                    mine.push_back(clock_new_withscheduler(nullptr, kiv::objects::as_method(&count_fired),
                                                           i % 2 ? chained : g));
                void* owner = make_owner(t % 2 == 0);
                t_clock* owned = clock_new(owner, kiv::objects::as_method(&count_fired));
                for (int round = 0; round < 300; ++round) {
                    for (size_t i = 0; i < mine.size(); ++i) {
                        if ((round + i) % 3 == 0)
                            clock_unset(mine[i]);
                        else
                            clock_fdelay(mine[i], double((round + i) % 4));
                    }
                    clock_fdelay(owned, 1.0);
                    if (t == 0 && round % 50 == 0)
                        scheduler_chaintoglobal(chained, (round / 50) % 2 == 0 ? 0 : 1);
                    if (round % 100 == 0)
                        std::this_thread::yield();
                }
                // On a loaded machine the timer may not have run yet: let the clocks set last
                // fire before they go.
                for (int wait = 0; wait < 10000 && g_fired.load() == 0; ++wait)
                    std::this_thread::sleep_for(1ms);
                freeobject(owned);
                freeobject(owner);
                for (t_clock* c : mine)
                    freeobject(c);
            });
        }
        for (auto& s : setters)
            s.join();
        done = true;
        main_poller.join();
        systimer_stop();
        scheduler_chaintoglobal(chained, 0);
        EXPECT_GT(g_fired.load(), 0) << "overdrive " << int(overdrive);
        EXPECT_EQ(g->first, nullptr);
    }
}

}  // namespace
