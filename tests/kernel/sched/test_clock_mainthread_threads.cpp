// Main-thread clocks freed or detached by other threads while the timer thread polls them
// and the main thread runs the queue: no run starts after the clock is gone. Run under the
// address and thread sanitizers as well (repeat the test to stress it longer).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <deque>
#include <thread>
#include <vector>

#include "kiv/qelem.h"
#include "test_sched_support.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

class MainThreadClockThreads : public kiv::test::SchedFixture {};

// Marks in one order: the start of each poll or queue pass, and each free's return.
std::atomic<long> g_marks{0};
// The mark taken just before the running thread began its current pass.
thread_local long t_pass_began = LONG_MAX;

// The argument of one clock; outlives every run of it.
struct FreeRecord {
    std::atomic<long> freed{LONG_MAX};  // mark taken once its free returned
};

std::atomic<long> g_late_runs{0};
std::atomic<long> g_clock_runs{0};

// A run whose pass began after the free returned was taken after it: late. A run taken
// before the free may still be running when it returns.
void check_not_late(void* arg)
{
    if (static_cast<FreeRecord*>(arg)->freed.load() < t_pass_began)
        g_late_runs.fetch_add(1);
    g_clock_runs.fetch_add(1);
}

void mark_pass()
{
    t_pass_began = g_marks.fetch_add(1);
}

TEST_F(MainThreadClockThreads, FreedOrDetachedClocksAreNeverRunLate)
{
    constexpr int kWorkers = 4;
    constexpr long kRoundsPerWorker = 200000;
    const auto stop_at = SteadyClock::now() + std::chrono::seconds(2);
    g_late_runs = 0;
    g_clock_runs = 0;
    std::atomic<bool> stop{false};
    std::vector<std::deque<FreeRecord>> records(kWorkers);

    double start = 0.0;
    scheduler_gettime_nocache(g, &start);  // later than 0 when the test is repeated
    std::thread poller([&] {
        // Each poll is far past the last: a clock delayed since then is due.
        for (double t = start + 10.0; !stop.load(); t += 10.0) {
            mark_pass();
            sched_takepoll(1, &t);
        }
    });
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            for (long i = 0; i < kRoundsPerWorker && !stop.load(); ++i) {
                FreeRecord* record = &records[w].emplace_back();
                t_clock* c = clock_new_withscheduler(record, kiv::objects::as_method(&check_not_late), g);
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
                record->freed = g_marks.fetch_add(1);
            }
        });
    }
    while (SteadyClock::now() < stop_at) {
        mark_pass();
        sched_dequeue();
    }
    stop = true;
    poller.join();
    for (auto& t : workers)
        t.join();
    mark_pass();
    sched_dequeue();
    EXPECT_EQ(g_late_runs.load(), 0) << "of " << g_clock_runs.load() << " runs";
    EXPECT_GT(g_clock_runs.load(), 0);
}

}  // namespace
