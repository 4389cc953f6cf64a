// gensym: hits on static and dynamic names, from one and from eight threads, and misses.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kiv/symbol.h"

namespace {

void BM_GensymStaticHit(benchmark::State& state)
{
    const char* name = "thispatcher";
    for (auto _ : state)
        benchmark::DoNotOptimize(gensym(name));
}
BENCHMARK(BM_GensymStaticHit);

// Ten characters, not a static name.
const char* const kDynamicName = "freq.slide";

void BM_GensymDynamicHit(benchmark::State& state)
{
    gensym(kDynamicName);
    for (auto _ : state)
        benchmark::DoNotOptimize(gensym(kDynamicName));
}
BENCHMARK(BM_GensymDynamicHit);

void BM_GensymDynamicHitThreads(benchmark::State& state)
{
    gensym(kDynamicName);
    for (auto _ : state)
        benchmark::DoNotOptimize(gensym(kDynamicName));
}
BENCHMARK(BM_GensymDynamicHitThreads)->Threads(8)->UseRealTime();

// Fresh ten-character names, made before timing. The table only grows, so the count is
// fixed: 100,000 more symbols lengthen the average chain by about three cells.
void BM_GensymMiss(benchmark::State& state)
{
    constexpr int kNames = 100000;
    static int run = 0;
    std::vector<std::string> names;
    names.reserve(kNames);
    char buffer[32];
    for (int i = 0; i < kNames; ++i) {
        std::snprintf(buffer, sizeof buffer, "m%02d.%06d", run % 100, i);
        names.emplace_back(buffer);
    }
    ++run;
    size_t next = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(gensym(names[next++].c_str()));
}
BENCHMARK(BM_GensymMiss)->Iterations(100000);

}  // namespace
