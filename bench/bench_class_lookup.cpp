// Class lookup by name in a namespace of 1,000 box classes: the exact hash lookup, a name
// with the external suffix, and the case-insensitive scan that runs only after both failed.
#include <benchmark/benchmark.h>

#include <string>

#include "kiv/kernel.h"
#include "classes/method_call.h"

namespace {

void* nothing()
{
    return nullptr;
}

void fill_namespace()
{
    static const bool filled = [] {
        kiv_core_init(6);
        for (int i = 0; i < 1000; ++i) {
            const std::string name = "benchcls" + std::to_string(i);
            class_register(gensym("box"),
                           class_new(name.c_str(), kiv::objects::as_method(&nothing), nullptr, sizeof(object), 0, 0));
        }
        return true;
    }();
    (void)filled;
}

void BM_ClassLookup(benchmark::State& state, const char* name, kivclass* (*fn)(symbol*, symbol*))
{
    fill_namespace();
    symbol* box = gensym("box");
    symbol* s = gensym(name);
    for (auto _ : state)
        benchmark::DoNotOptimize(fn(box, s));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_ClassLookup, exact, "benchcls500", class_getifloaded);
BENCHMARK_CAPTURE(BM_ClassLookup, suffix, "benchcls500.qvo", class_getifloaded);
BENCHMARK_CAPTURE(BM_ClassLookup, miss, "benchnone", class_getifloaded);
BENCHMARK_CAPTURE(BM_ClassLookup, casefree, "BENCHCLS500", class_getifloaded_casefree);

}  // namespace
