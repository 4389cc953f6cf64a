// A worker pool: 64 thread slots, each started on first need and then reused.
#ifndef KIV_SCHED_PARALLEL_POOL_H
#define KIV_SCHED_PARALLEL_POOL_H

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

#include "kiv/sysparallel.h"

namespace kiv::sched {

// Runs one worker on the calling thread, with begin and end times when its task benchmarks.
void run_parallel_worker(t_sysparallel_worker* w);

class ParallelPool {
public:
    // Called once per started thread (before it runs anything), e.g. to arrange its stop at quit.
    using ThreadStartHook = void (*)(ParallelPool*);

    explicit ParallelPool(ThreadStartHook hook = nullptr) : hook_(hook) {}
    ParallelPool(const ParallelPool&) = delete;
    ParallelPool& operator=(const ParallelPool&) = delete;
    ~ParallelPool() { stop(); }

    // Takes the pool for one execution; false while another execution holds it.
    bool claim();
    // Hands the worker to slot i, starting its thread if needed; false when it cannot take it.
    bool dispatch(std::size_t slot, t_sysparallel_worker* w);
    // Waits until every dispatched worker has finished, then gives the pool back.
    void finish();
    // Tells every started thread to quit and joins it; a later dispatch starts threads anew.
    void stop();
    // Threads currently started.
    std::size_t live_threads() const { return live_.load(std::memory_order_acquire); }

private:
    struct Slot {
        std::mutex m;
        std::condition_variable cv;
        std::thread thread;
        t_sysparallel_worker* worker = nullptr;
        int state = 0;  // 0 idle, 1 work assigned, 3 quit
    };
    void run(Slot& s);

    std::array<Slot, SYSPARALLEL_MAX_WORKERS> slots_;
    std::mutex m_;
    std::condition_variable cv_;
    long busy_ = 0;
    bool claimed_ = false;
    std::atomic<std::size_t> live_{0};
    ThreadStartHook hook_;
};

}  // namespace kiv::sched

#endif
