// Object creation and teardown: object_new + object_free of a small class, and
// object_alloc on its own.
#include <benchmark/benchmark.h>

#include <vector>

#include "kiv/kernel.h"
#include "classes/method_call.h"

namespace {

// The object header has to stay the first member, because the kernel's pointer to the object and
// the pointer to this struct are used as the same address.
struct small {
    object ob;
    t_atom_long value;
};

kivclass* g_small = nullptr;

// Called by object_new with the 7 from BM_ObjectNewFree, passed as an integer because the class
// declares one atomtype_long argument. A failed allocation is returned as null.
void* small_new(t_atom_long value)
{
    auto x = static_cast<small*>(object_alloc(g_small));
    if (x)
        x->value = value;
    return x;
}

kivclass* small_class()
{
    if (!g_small) {
        linklist_initclass();
        hashtab_initclass();
        g_small = class_new("bench_small", kiv::objects::as_method(&small_new), nullptr, sizeof(small), nullptr,
                            atomtype_long, 0);
        class_register(gensym("nobox"), g_small);
    }
    return g_small;
}

void BM_ObjectNewFree(benchmark::State& state)
{
    // Called for the registration: object_new below finds the class by name, so it must be
    // registered first.
    small_class();
    symbol* nobox = gensym("nobox");
    symbol* name = gensym("bench_small");
    for (auto _ : state) {
        void* x = object_new(nobox, name, 7);
        benchmark::DoNotOptimize(x);
        object_free(x);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ObjectNewFree);

void BM_ObjectAlloc(benchmark::State& state)
{
    kivclass* c = small_class();
    // Freeing happens with the clock stopped. Stopping and restarting has a cost of its own, which
    // the batch spreads over 256 allocations. Three iterations count as 768 items.
    constexpr int batch = 256;
    std::vector<void*> made(batch);
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i)
            made[i] = object_alloc(c);
        benchmark::DoNotOptimize(made.data());
        state.PauseTiming();
        for (void* x : made)
            object_free(x);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_ObjectAlloc);

}  // namespace
