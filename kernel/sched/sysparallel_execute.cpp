// Executing a parallel task: choosing the pool, sharing out the workers, waiting for them.
#include <atomic>
#include <new>

#include "kiv/quittask.h"
#include "kiv/sysparallel.h"
#include "kiv/systimer.h"
#include "sched/parallel_audio.h"
#include "sched/parallel_pool.h"
#include "sched/parallel_shared.h"

namespace kiv::sched {
namespace {

std::atomic<bool> g_low_stop_installed{false};
// Nesting depth of high-priority executions and the threads still free for nested ones.
std::atomic<long> g_high_nesting{0};
std::atomic<long> g_high_available{0};

void stop_low_pool(void*)
{
    g_low_stop_installed.store(false, std::memory_order_release);
    parallel_low_pool().stop();
}

// The shared pool's threads are stopped by a quit task, installed again whenever one starts.
void on_low_thread_start(ParallelPool*)
{
    if (!g_low_stop_installed.exchange(true, std::memory_order_acq_rel))
        quittask_install(stop_low_pool, nullptr);
}

bool is_private(char prio)
{
    return (prio & (SYSPARALLEL_PRIORITY_PRIVATE | SYSPARALLEL_PRIORITY_PRIVATE_ALT)) != 0;
}

// The pool for one execution; null when the task runs on the calling thread alone.
ParallelPool* choose_pool(t_sysparallel_task* x)
{
    const char prio = x->priority;
    const bool high_or_medium = (prio & (SYSPARALLEL_PRIORITY_HIGH | SYSPARALLEL_PRIORITY_MEDIUM)) != 0;
    if (is_private(prio) || (high_or_medium && parallel_tasks_own_pools())) {
        if (!x->pool)
            x->pool = new (std::nothrow) ParallelPool;
        return static_cast<ParallelPool*>(x->pool);
    }
    if (high_or_medium)
        return nullptr;
    return &parallel_low_pool();
}

// Limits a high-priority execution to the engine's thread budget; the threads it took from the
// nested budget (returned by high_leave).
long high_enter(long& n)
{
    if (g_high_nesting.fetch_add(1, std::memory_order_acq_rel) == 0) {
        const long budget = audio_thread_count();
        if (n > budget)
            n = budget;
        g_high_available.store(budget - n, std::memory_order_release);
        return 0;
    }
    long taken = 0;
    while (taken < n - 1) {
        if (g_high_available.fetch_sub(1, std::memory_order_acq_rel) <= 0) {
            g_high_available.fetch_add(1, std::memory_order_acq_rel);
            break;
        }
        ++taken;
    }
    n = 1 + taken;
    return taken;
}

void high_leave(long taken)
{
    g_high_available.fetch_add(taken, std::memory_order_acq_rel);
    g_high_nesting.fetch_sub(1, std::memory_order_acq_rel);
}

double now_if(bool timed)
{
    return timed ? systimer_gettime() : 0.0;
}

}  // namespace

ParallelPool& parallel_low_pool()
{
    // Never destroyed: its threads may still wait when the process ends without quitting.
    static ParallelPool* const pool = new ParallelPool(on_low_thread_start);
    return *pool;
}

std::size_t parallel_low_pool_threads()
{
    return parallel_low_pool().live_threads();
}

}  // namespace kiv::sched

using namespace kiv::sched;

KIV_EXPORT t_kiv_err sysparallel_task_execute(t_sysparallel_task* x)
{
    if (!x || !x->workers || x->workers_made < 1)
        return -1;
    const t_atom_long saved = x->workercount;
    long n = static_cast<long>(saved < 1 ? 1 : saved);
    if (n > x->workers_made)
        n = static_cast<long>(x->workers_made);
    ParallelPool* pool = choose_pool(x);
    if (!pool)
        n = 1;
    const bool high = (x->priority & SYSPARALLEL_PRIORITY_HIGH) != 0;
    const long taken = high ? high_enter(n) : 0;
    if (pool && !pool->claim()) {
        if (high)
            high_leave(taken);
        return -1;
    }
    x->workercount = n;
    x->begintime = now_if(x->benchmark);
    if (pool && !(x->flags & SYSPARALLEL_NOSIGNAL)) {
        for (long i = 0; i + 1 < n; ++i) {
            // A worker no slot takes runs here rather than being skipped.
            if (!pool->dispatch(static_cast<std::size_t>(i), x->workers[i]))
                run_parallel_worker(x->workers[i]);
        }
    }
    run_parallel_worker(x->workers[n - 1]);
    if (pool)
        pool->finish();
    x->endtime = now_if(x->benchmark);
    x->workercount = saved;
    if (high)
        high_leave(taken);
    return 0;
}
