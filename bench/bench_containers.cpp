// Containers: hash-table lookups (hit and miss) and list appends.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kiv/hashtab.h"
#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

namespace {

constexpr int kEntries = 1000;

std::vector<symbol*> make_keys(const char* prefix, int n)
{
    std::vector<symbol*> keys;
    for (int i = 0; i < n; ++i)
        keys.push_back(gensym((prefix + std::to_string(i)).c_str()));
    return keys;
}

// A table of range(0) slots holding kEntries keys; looks up stored keys (hit) or others (miss).
void lookup(benchmark::State& state, bool hit)
{
    static const std::vector<symbol*> stored = make_keys("bench_key_", kEntries);
    static const std::vector<symbol*> absent = make_keys("bench_absent_", kEntries);
    t_hashtab* x = hashtab_new(state.range(0));
    for (symbol* k : stored)
        hashtab_storelong(x, k, 1);
    const std::vector<symbol*>& probe = hit ? stored : absent;
    size_t i = 0;
    for (auto _ : state) {
        void* v;
        benchmark::DoNotOptimize(hashtab_lookup(x, probe[i], &v));
        benchmark::DoNotOptimize(v);
        if (++i == probe.size())
            i = 0;
    }
    object_free(x);
}

void BM_HashtabLookupHit(benchmark::State& state)
{
    lookup(state, true);
}

void BM_HashtabLookupMiss(benchmark::State& state)
{
    lookup(state, false);
}

BENCHMARK(BM_HashtabLookupHit)->Arg(59)->Arg(10007);
BENCHMARK(BM_HashtabLookupMiss)->Arg(59)->Arg(10007);

// Appends 10^6 items to a new list (the list is freed outside the timing).
void BM_LinklistAppendMillion(benchmark::State& state)
{
    constexpr int kItems = 1000000;
    for (auto _ : state) {
        t_linklist* x = linklist_new();
        linklist_flags(x, LINKLIST_FLAG_DATA);
        for (intptr_t i = 0; i < kItems; ++i)
            linklist_append(x, reinterpret_cast<void*>(i));
        state.PauseTiming();
        object_free(x);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

BENCHMARK(BM_LinklistAppendMillion)->Unit(benchmark::kMillisecond);

}  // namespace
