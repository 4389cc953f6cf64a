// Timebase clocks: installing and unsetting one clock among pending ones, and one pass that
// runs many due clocks.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kiv/core.h"
#include "kiv/itmclock.h"
#include "kiv/obex.h"
#include "kiv/sched.h"
#include "kiv/symbol.h"
#include "kiv/systhread.h"

namespace {

// The counter reaches the task as its third argument. Both benchmarks pass the address of a local
// long when they create the clock, so that long must outlive every clock that may still run.
void count_task(void*, void*, void* counter)
{
    ++*static_cast<long*>(counter);
}

// Gives one benchmark its own scheduler and running timebase. Declare it before the clocks: they
// are freed in the benchmark's body, while the timebase they were set on still exists.
struct Running {
    t_scheduler* s;
    t_scheduler* previous;
    t_itm* x;

    explicit Running(const char* name)
    {
        systhread_init();
        obex_init();
        scheduler_init();
        itm_initclass();
        s = scheduler_new(nullptr, nullptr, nullptr);
        scheduler_is_run_by_pluginterface(s);
        previous = scheduler_set(s);
        scheduler_settime(s, 0);
        x = itm_new(gensym(name), s, nullptr);
        itm_resume(x);
    }
    ~Running()
    {
        // The timebase goes before the scheduler it was made on, and the earlier scheduler is put
        // back before this one is freed, so the current scheduler is never a freed object.
        object_free(x);
        scheduler_set(previous);
        freeobject(s);
    }
};

// Set and unset of one clock while `range` others are pending.
void BM_ItmclockSetUnset(benchmark::State& state)
{
    Running r("bench_itmclock_setunset");
    long counter = 0;
    std::vector<t_itmclock*> pending;
    for (int i = 0; i < state.range(0); ++i) {
        pending.push_back(itmclock_new(nullptr, &counter, &count_task, nullptr, 0));
        // Each waiting clock has its own time, from 100000 ticks upwards, far beyond the 960 used
        // for the measured clock. The scheduler is not run here, so none of them fires.
        itmclock_set(pending.back(), r.x, nullptr, 100000.0 + i);
    }
    t_itmclock* c = itmclock_new(nullptr, &counter, &count_task, nullptr, 0);
    for (auto _ : state) {
        itmclock_set(c, r.x, nullptr, 960);
        itmclock_unset(c);
    }
    freeobject(c);
    for (t_itmclock* p : pending)
        freeobject(p);
}
BENCHMARK(BM_ItmclockSetUnset)->Arg(0)->Arg(100);

// `range` clocks set at one tick, then the scheduler run through them.
void BM_ItmclockFireMany(benchmark::State& state)
{
    Running r("bench_itmclock_fire");
    long counter = 0;
    std::vector<t_itmclock*> clocks;
    for (int i = 0; i < state.range(0); ++i)
        clocks.push_back(itmclock_new(nullptr, &counter, &count_task, nullptr, 0));
    double now = 0;
    for (auto _ : state) {
        // Taken afresh from the timebase in each iteration, so the clocks are set ahead of
        // wherever the previous pass left it. The scheduler's end time moves on by 100 as well:
        // 100, 200, 300.
        const double at = itm_getticks(r.x) + 96;
        for (t_itmclock* c : clocks)
            itmclock_set(c, r.x, nullptr, at);
        now += 100;
        scheduler_run(r.s, now);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    benchmark::DoNotOptimize(counter);
    for (t_itmclock* c : clocks)
        freeobject(c);
}
BENCHMARK(BM_ItmclockFireMany)->Arg(1000);

}  // namespace
