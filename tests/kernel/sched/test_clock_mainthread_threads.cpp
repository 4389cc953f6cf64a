// Main-thread clocks freed or detached by other threads while the timer thread polls them
// and the main thread runs the queue: no run after the clock is gone. Run under the address
// and thread sanitizers as well (repeat the test to stress it longer).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "kiv/qelem.h"
#include "test_sched_support.h"

namespace {

using Clock = std::chrono::steady_clock;

class MainThreadClockThreads : public kiv::test::SchedFixture {};

// One per worker: whether the worker's current clock is still allocated.
struct Slot {
    std::atomic<bool> live{false};
};

std::atomic<int> g_late_runs{0};
std::atomic<long> g_runs{0};
std::thread::id g_main;

// A detached clock may also be run by the poll, from its own copy of the callback, while
// the clock is being freed: only runs from the main queue must find the clock alive.
void check_live(void* arg)
{
    if (std::this_thread::get_id() != g_main)
        return;
    if (!static_cast<Slot*>(arg)->live.load())
        g_late_runs.fetch_add(1);
    g_runs.fetch_add(1);
}

TEST_F(MainThreadClockThreads, FreedOrDetachedClocksAreNeverRunLate)
{
    constexpr int kWorkers = 4;
    const auto stop_at = Clock::now() + std::chrono::seconds(2);
    g_main = std::this_thread::get_id();
    g_late_runs = 0;
    g_runs = 0;
    std::atomic<bool> stop{false};
    std::vector<Slot> slots(kWorkers);

    std::thread poller([&] {
        // Each poll is far past the last: a clock delayed since then is due.
        for (double t = 10.0; !stop.load(); t += 10.0)
            sched_takepoll(1, &t);
    });
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            Slot* slot = &slots[w];
            for (long i = 0; !stop.load(); ++i) {
                slot->live = true;
                t_clock* c = clock_new_withscheduler(slot, kiv::objects::as_method(&check_live), g);
                clock_set_mainthread(c, 1);
                clock_delay(c, -1);
                if (i % 2 == 0) {
                    clock_set_mainthread(c, 0);  // a run still queued goes with the element
                } else {
                    // Free it once the poll has taken it, while the main thread may be running it.
                    for (int spin = 0; spin < 1000 && clock_isset_nolock(c); ++spin)
                        std::this_thread::yield();
                }
                freeobject(c);
                slot->live = false;
            }
        });
    }
    while (Clock::now() < stop_at)
        sched_dequeue();
    stop = true;
    poller.join();
    for (auto& t : workers)
        t.join();
    sched_dequeue();
    EXPECT_EQ(g_late_runs.load(), 0) << "of " << g_runs.load() << " runs";
}

}  // namespace
