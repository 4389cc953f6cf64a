// critical_enter/critical_exit pairs on the global region and on a region of its own,
// uncontended and with eight threads.
#include <benchmark/benchmark.h>

#include "kiv/systhread.h"

namespace {

t_critical own_region()
{
    static t_critical region = [] {
        t_critical r = nullptr;
        critical_new(&r);
        return r;
    }();
    return region;
}

void BM_CriticalGlobal(benchmark::State& state)
{
    for (auto _ : state) {
        critical_enter(nullptr);
        critical_exit(nullptr);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CriticalGlobal);
BENCHMARK(BM_CriticalGlobal)->Threads(8)->UseRealTime();

void BM_CriticalOwnRegion(benchmark::State& state)
{
    t_critical region = own_region();
    for (auto _ : state) {
        critical_enter(region);
        critical_exit(region);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CriticalOwnRegion);
BENCHMARK(BM_CriticalOwnRegion)->Threads(8)->UseRealTime();

}  // namespace
