// Clocks: clocks set and fired through sched_poll, and the lateness of a 1 ms periodic
// clock run by the timer thread in overdrive (median and 99th percentile over 10 s).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "kiv/kernel.h"
#include "kiv/sched.h"
#include "kiv/systimer.h"
#include "classes/method_call.h"

namespace {

t_scheduler* global_scheduler()
{
    static t_scheduler* g = [] {
        linklist_initclass();
        hashtab_initclass();
        systhread_init();
        scheduler_init();
        return scheduler_getglobal();
    }();
    return g;
}

long g_fired = 0;
void count_fired(void*)
{
    ++g_fired;
}

// Sets `clocks` clocks at spread-out due times, then polls until every one has run.
void BM_ClockSetAndFireThroughPoll(benchmark::State& state)
{
    global_scheduler();
    const auto n = static_cast<int>(state.range(0));
    std::vector<t_clock*> clocks;
    for (int i = 0; i < n; ++i)
        clocks.push_back(clock_new_withscheduler(nullptr, kiv::objects::as_method(&count_fired), global_scheduler()));
    double now = 1000.0;
    for (auto _ : state) {
        g_fired = 0;
        for (int i = 0; i < n; ++i)
            clock_fset(clocks[i], now + double((i * 7919) % n) * 0.001);
        now += 1.0;
        while (g_fired < n) {
            double t = now;
            sched_takepoll(1, &t);
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
    for (t_clock* c : clocks)
        freeobject(c);
}
BENCHMARK(BM_ClockSetAndFireThroughPoll)->Arg(1)->Arg(40)->Arg(1000);

// A clock that sets itself again 1 ms after its scheduled time and notes how late it ran.
struct Periodic {
    t_clock* clock = nullptr;
    double scheduled = 0.0;
    std::vector<double> lateness;
    std::atomic<bool> stop{false};
};

void periodic_tick(void* arg)
{
    auto* p = static_cast<Periodic*>(arg);
    p->lateness.push_back(systimer_gettime() - p->scheduled);
    if (p->stop.load(std::memory_order_relaxed))
        return;
    p->scheduled += 1.0;
    clock_fset(p->clock, p->scheduled);
}

void BM_TimerThreadPeriodicLateness(benchmark::State& state)
{
    global_scheduler();
    const double seconds = static_cast<double>(state.range(0));
    for (auto _ : state) {
        Periodic p;
        p.lateness.reserve(static_cast<size_t>(seconds * 1000.0) + 100);
        p.clock = clock_new_withscheduler(&p, kiv::objects::as_method(&periodic_tick), global_scheduler());
        g_kiv_preempt = 1;
        systimer_start(0.0);
        p.scheduled = systimer_gettime() + 1.0;
        clock_fset(p.clock, p.scheduled);
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        p.stop = true;
        systimer_stop();
        g_kiv_preempt = 0;
        clock_unset(p.clock);
        freeobject(p.clock);

        std::vector<double> late = p.lateness;
        std::sort(late.begin(), late.end());
        if (late.empty())
            continue;
        state.counters["ticks"] = static_cast<double>(late.size());
        state.counters["median_ms"] = late[late.size() / 2];
        state.counters["p99_ms"] = late[std::min(late.size() - 1, late.size() * 99 / 100)];
        state.counters["max_ms"] = late.back();
    }
}
BENCHMARK(BM_TimerThreadPeriodicLateness)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
