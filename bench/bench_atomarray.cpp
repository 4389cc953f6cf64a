// Atom arrays and string objects: long runs of appends.
#include <benchmark/benchmark.h>

#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/object.h"
#include "kiv/string.h"

namespace {

// 10^7 single-atom appends to one array, flags range(0) (0 or locked). With range(1) 0 each
// run starts from a new array, so the growth (and the first touch of its memory) is counted;
// with 1 the array is cleared between runs and keeps its block: the appends alone.
void BM_AtomArrayAppendAtom(benchmark::State& state)
{
    constexpr long kAppends = 10000000;
    atom a;
    atom_setlong(&a, 7);
    const bool reuse = state.range(1) != 0;
    t_atomarray* kept = nullptr;
    if (reuse) {
        kept = atomarray_new(0, nullptr);
        atomarray_flags(kept, state.range(0));
        for (long i = 0; i < kAppends; ++i)
            atomarray_appendatom(kept, &a);
    }
    for (auto _ : state) {
        t_atomarray* x = kept;
        if (reuse) {
            atomarray_clear(x);
        } else {
            x = atomarray_new(0, nullptr);
            atomarray_flags(x, state.range(0));
        }
        for (long i = 0; i < kAppends; ++i)
            atomarray_appendatom(x, &a);
        benchmark::DoNotOptimize(atomarray_getsize(x));
        if (!reuse)
            object_free(x);
    }
    if (kept)
        object_free(kept);
    state.SetItemsProcessed(state.iterations() * kAppends);
}
BENCHMARK(BM_AtomArrayAppendAtom)
    ->Args({0, 0})
    ->Args({ATOMARRAY_FLAG_LOCKED, 0})
    ->Args({0, 1})
    ->Args({ATOMARRAY_FLAG_LOCKED, 1})
    ->Unit(benchmark::kMillisecond);

// 10^6 appends of an eight-byte piece to one string.
void BM_StringAppend(benchmark::State& state)
{
    constexpr long kAppends = 1000000;
    for (auto _ : state) {
        t_string* s = state.range(0) ? string_new_lock(nullptr) : string_new(nullptr);
        for (long i = 0; i < kAppends; ++i)
            string_append(s, "8 bytes ");
        benchmark::DoNotOptimize(string_getptr(s));
        object_free(s);
    }
    state.SetItemsProcessed(state.iterations() * kAppends);
}
BENCHMARK(BM_StringAppend)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
