// Freeing a main-thread clock while its callback runs on another thread returns at once, so
// a freeing thread that holds a lock the callback wants cannot deadlock with it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include "kiv/qelem.h"
#include "test_sched_support.h"

namespace {

using namespace std::chrono_literals;

class MainThreadClockFreeWhileRunning : public kiv::test::SchedFixture {
protected:
    // A main-thread clock on the global scheduler, due and already queued by a poll.
    t_clock* queued_mainthread_clock(void* argument, void (*callback)(void*))
    {
        t_clock* c = clock_new_withscheduler(argument, kiv::objects::as_method(callback), g);
        clock_set_mainthread(c, 1);
        clock_fset(c, 1.0);
        poll_at(10.0);
        return c;
    }
};

// Runs the scenario on its own thread. A deadlocked scenario cannot be joined: the process
// ends with a failure instead of hanging.
void run_with_watchdog(const char* name, const std::function<void()>& scenario)
{
    std::atomic<bool> done{false};
    std::thread runner([&] {
        scenario();
        done = true;
    });
    const auto give_up = std::chrono::steady_clock::now() + 20s;
    while (!done.load() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(1ms);
    if (!done.load()) {
        std::fprintf(stderr, "%s: no end within 20 s (deadlock)\n", name);
        std::fflush(stderr);
        std::_Exit(1);
    }
    runner.join();
}

void wait_for(const std::atomic<bool>& flag)
{
    while (!flag.load())
        std::this_thread::yield();
}

// The main-thread callback waits for `go`, then takes a lock the freeing thread holds.
struct Shared {
    std::atomic<bool> entered{false};
    std::atomic<bool> go{false};
    std::atomic<bool> finished{false};
    std::mutex lock;
    t_clock* mainthread_clock = nullptr;
};

void lock_held_by_freer(void* arg)
{
    auto* s = static_cast<Shared*>(arg);
    s->entered = true;
    wait_for(s->go);
    std::lock_guard<std::mutex> hold(s->lock);
    s->finished = true;
}

void enter_global_region(void* arg)
{
    auto* s = static_cast<Shared*>(arg);
    s->entered = true;
    wait_for(s->go);
    critical_enter(nullptr);
    critical_exit(nullptr);
    s->finished = true;
}

// A timer clock run by the poll, which holds the global region meanwhile.
void free_mainthread_clock_from_poll(void* arg)
{
    auto* s = static_cast<Shared*>(arg);
    wait_for(s->entered);
    s->go = true;
    freeobject(s->mainthread_clock);
}

TEST_F(MainThreadClockFreeWhileRunning, WorkerHoldingALockTheCallbackTakes)
{
    Shared s;
    s.mainthread_clock = queued_mainthread_clock(&s, &lock_held_by_freer);
    run_with_watchdog("worker holding a lock", [&] {
        std::thread main_queue([] { sched_dequeue(); });
        {
            std::lock_guard<std::mutex> hold(s.lock);
            wait_for(s.entered);
            s.go = true;
            freeobject(s.mainthread_clock);
        }
        main_queue.join();
    });
    EXPECT_TRUE(s.finished.load());
}

TEST_F(MainThreadClockFreeWhileRunning, TimerClockFreesItWhileThePollHoldsTheGlobalRegion)
{
    Shared s;
    s.mainthread_clock = queued_mainthread_clock(&s, &enter_global_region);
    t_clock* timer = clock_new_withscheduler(&s, kiv::objects::as_method(&free_mainthread_clock_from_poll), g);
    clock_fset(timer, 20.0);
    run_with_watchdog("timer clock in the poll", [&] {
        std::thread main_queue([] { sched_dequeue(); });
        poll_at(30.0);
        main_queue.join();
    });
    EXPECT_TRUE(s.finished.load());
    freeobject(timer);
}

}  // namespace
