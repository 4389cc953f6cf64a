// Timebase position queries and the quick map's exact lookup (note lengths by name).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "kiv/core.h"
#include "kiv/itm.h"
#include "kiv/quickmap.h"
#include "kiv/sched.h"
#include "kiv/symbol.h"
#include "kiv/systhread.h"

namespace {

// Times two small queries: finding a value by symbol in a filled map, and reading the position of
// a timebase that has been resumed. Setup stays outside both loops.
constexpr int kNotes = 22;

void BM_QuickmapLookupKey1(benchmark::State& state)
{
    t_quickmap* m = quickmap_new();
    quickmap_readonly(m, 1);
    symbol* names[kNotes];
    for (int i = 0; i < kNotes; ++i) {
        names[i] = gensym(("bench_note_" + std::to_string(i)).c_str());
        // The values are plain integers carried in the pointer, 15 for the first name up to 330
        // for the last; they must not be dereferenced.
        quickmap_add(m, names[i], reinterpret_cast<void*>(static_cast<std::intptr_t>(15 * (i + 1))));
    }
    int i = 0;
    for (auto _ : state) {
        void* ticks;
        benchmark::DoNotOptimize(quickmap_lookup_key1(m, names[i], &ticks));
        benchmark::DoNotOptimize(ticks);
        // Steps through all the names in turn, so the result is not that of one favoured key; the
        // comparison avoids a division in the timed loop.
        if (++i == kNotes)
            i = 0;
    }
    object_free(m);
}
BENCHMARK(BM_QuickmapLookupKey1);

// The position of a running timebase on the global scheduler.
void BM_ItmGetticksRunning(benchmark::State& state)
{
    systhread_init();
    obex_init();
    scheduler_init();
    itm_initclass();
    t_itm* x = itm_new(gensym("bench_timebase"), nullptr, nullptr);
    itm_resume(x);
    for (auto _ : state)
        benchmark::DoNotOptimize(itm_getticks(x));
    object_free(x);
}
BENCHMARK(BM_ItmGetticksRunning);

}  // namespace
