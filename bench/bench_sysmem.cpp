// Pointer blocks: one allocation and its free, for a few sizes, on 1 and 8 threads.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "kiv/sysmem.h"

namespace {

// Times allocation and release through sysmem and, for comparison, through malloc. Each allocator
// has a pair benchmark, which frees a block at once, and a batch benchmark, which fills an array
// before releasing any of it. The arrays are local, so in the threaded runs each thread frees the
// blocks it allocated itself.
void BM_SysmemNewFree(benchmark::State& state)
{
    const auto size = static_cast<t_ptr_uint>(state.range(0));
    for (auto _ : state) {
        t_ptr p = sysmem_newptr(size);
        benchmark::DoNotOptimize(p);
        sysmem_freeptr(p);
    }
    state.SetItemsProcessed(state.iterations());
}

// Many blocks live at once: the free order differs from the allocation order.
void BM_SysmemNewFreeBatch(benchmark::State& state)
{
    constexpr int kBatch = 1024;
    const auto size = static_cast<t_ptr_uint>(state.range(0));
    t_ptr blocks[kBatch];
    for (auto _ : state) {
        for (t_ptr& p : blocks)
            p = sysmem_newptr(size);
        // 389 and 1024 share no factor, so each index comes up exactly once: 0, 389, 778, then
        // 1167 % 1024 = 143. A batch size that is a multiple of 389 would free some blocks twice
        // and leak others.
        for (int i = 0; i < kBatch; ++i)
            sysmem_freeptr(blocks[(i * 389) % kBatch]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// The platform allocator alone, for comparison.
void BM_MallocFree(benchmark::State& state)
{
    // The header size is added so that malloc is asked for the payload plus a block header, not
    // the payload alone.
    const auto size = static_cast<size_t>(state.range(0)) + SYSMEM_HEADER_SIZE;
    for (auto _ : state) {
        void* p = std::malloc(size);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_MallocFreeBatch(benchmark::State& state)
{
    constexpr int kBatch = 1024;
    const auto size = static_cast<size_t>(state.range(0)) + SYSMEM_HEADER_SIZE;
    void* blocks[kBatch];
    for (auto _ : state) {
        for (void*& p : blocks)
            p = std::malloc(size);
        // Makes the stored pointers observable, so the compiler cannot drop the malloc and free
        // calls as having no effect.
        benchmark::DoNotOptimize(blocks);
        // Uses the same step as the sysmem batch, so both allocators see the same free order.
        for (int i = 0; i < kBatch; ++i)
            std::free(blocks[(i * 389) % kBatch]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

}  // namespace

BENCHMARK(BM_SysmemNewFree)->Arg(16)->Arg(256)->Arg(4096)->Arg(65536);
BENCHMARK(BM_SysmemNewFree)->Arg(16)->Arg(256)->Arg(4096)->Arg(65536)->Threads(8);
BENCHMARK(BM_SysmemNewFreeBatch)->Arg(64);
BENCHMARK(BM_SysmemNewFreeBatch)->Arg(64)->Threads(8);
BENCHMARK(BM_MallocFree)->Arg(16)->Arg(4096);
BENCHMARK(BM_MallocFree)->Arg(16)->Arg(4096)->Threads(8);
BENCHMARK(BM_MallocFreeBatch)->Arg(64);
BENCHMARK(BM_MallocFreeBatch)->Arg(64)->Threads(8);
