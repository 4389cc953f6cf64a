// Deferred calls made on another thread and run by main-queue passes (calls per second),
// and lock-free queue push/pop pairs on one thread and across two.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "kiv/lockfreequeue.h"
#include "kiv/qelem.h"
#include "kiv/systhread.h"
#include "classes/method_call.h"

namespace {

std::atomic<std::int64_t> g_deferred_ran{0};

void count_call(void*, symbol*, short, atom*)
{
    g_deferred_ran.fetch_add(1, std::memory_order_relaxed);
}

// A producer thread keeps up to kInFlight calls queued; the benchmark thread (the main
// thread) runs passes. An iteration is one pass, which runs however many calls wait: items
// are calls that ran, and "time_per_call" is the time of one deferred call.
void BM_DeferLowToMainPass(benchmark::State& state)
{
    constexpr std::int64_t kInFlight = 4096;
    systhread_init();
    g_deferred_ran = 0;
    std::atomic<std::int64_t> made{0};
    std::atomic<bool> stop{false};
    const method fn = kiv::objects::as_method(&count_call);
    std::thread producer([&] {
        atom arg{};
        arg.a_type = atomtype_long;
        arg.a_w.w_long = 1;
        while (!stop.load(std::memory_order_relaxed)) {
            if (made.load(std::memory_order_relaxed) - g_deferred_ran.load(std::memory_order_relaxed) >= kInFlight) {
                std::this_thread::yield();
                continue;
            }
            defer_low(nullptr, fn, nullptr, 1, &arg);
            made.fetch_add(1, std::memory_order_relaxed);
        }
    });
    for (auto _ : state)
        sched_dequeue();
    stop = true;
    producer.join();
    while (g_deferred_ran.load() < made.load())
        sched_dequeue();
    const auto calls = static_cast<double>(g_deferred_ran.load());
    state.SetItemsProcessed(static_cast<std::int64_t>(calls));
    state.counters["time_per_call"] = benchmark::Counter(calls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DeferLowToMainPass)->UseRealTime();

void BM_LockFreeQueuePushPop(benchmark::State& state)
{
    t_lockfreequeue* q = lockfreequeue_new(32, 8);
    std::int64_t in = 0, out = 0;
    for (auto _ : state) {
        lockfreequeue_push(q, &in);
        lockfreequeue_pop(q, &out);
        benchmark::DoNotOptimize(out);
        ++in;
    }
    lockfreequeue_free(q);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LockFreeQueuePushPop);

// One producer thread and the benchmark thread as consumer; items are values taken.
void BM_LockFreeQueueAcrossThreads(benchmark::State& state)
{
    t_lockfreequeue* q = lockfreequeue_new(32, 8);
    std::atomic<bool> stop{false};
    std::thread producer([&] {
        std::int64_t v = 0;
        while (!stop.load(std::memory_order_relaxed)) {
            if (lockfreequeue_push(q, &v) == 0)
                ++v;
        }
    });
    std::int64_t taken = 0, value = 0;
    for (auto _ : state) {
        if (lockfreequeue_pop(q, &value) == 0)
            ++taken;
    }
    stop = true;
    producer.join();
    lockfreequeue_free(q);
    state.SetItemsProcessed(taken);
}
BENCHMARK(BM_LockFreeQueueAcrossThreads)->UseRealTime();

}  // namespace
