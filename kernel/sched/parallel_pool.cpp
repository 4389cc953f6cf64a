// Worker pool threads: each slot's thread waits for work, runs it and counts itself out.
#include "sched/parallel_pool.h"

#include "kiv/systhread.h"
#include "kiv/systimer.h"
#include "sched/parallel_audio.h"

namespace kiv::sched {

void run_parallel_worker(t_sysparallel_worker* w)
{
    // Read once, so begin and end times are either both written or both skipped. The worker must
    // stay valid until this function returns, not just until its procedure does.
    const bool timed = w->task && w->task->benchmark;
    if (timed)
        w->begintime = systimer_gettime();
    if (w->workerproc)
        w->workerproc(w);
    if (timed)
        w->endtime = systimer_gettime();
}

// Refuses instead of waiting. Each success needs a matching finish(), because stop() waits for the
// claim to clear.
bool ParallelPool::claim()
{
    std::lock_guard lk(m_);
    if (claimed_ || busy_ != 0)
        return false;
    claimed_ = true;
    return true;
}

bool ParallelPool::dispatch(std::size_t slot, t_sysparallel_worker* w)
{
    if (slot >= slots_.size())
        return false;
    Slot& s = slots_[slot];
    // Lock order is the slot's mutex, then m_, as in run(). A thread started below blocks on the
    // slot's mutex until the work is in place.
    std::lock_guard lk(s.m);
    if (s.state != 0)
        return false;
    if (!s.thread.joinable()) {
        if (hook_)
            hook_(this);
        try {
            s.thread = std::thread([this, &s] { run(s); });
        } catch (...) {
            return false;
        }
        live_.fetch_add(1, std::memory_order_acq_rel);
    }
    {
        // Counted before the work is handed over, so finish() cannot see zero while a worker is
        // still to run.
        std::lock_guard plk(m_);
        ++busy_;
    }
    s.worker = w;
    s.state = 1;
    s.cv.notify_one();
    return true;
}

void ParallelPool::finish()
{
    std::unique_lock lk(m_);
    cv_.wait(lk, [this] { return busy_ == 0; });
    claimed_ = false;
    // Wakes a stop() that is waiting for the claim to clear.
    cv_.notify_all();
}

// Must not be called by the holder of the claim or from a pool thread: either would wait for
// itself.
void ParallelPool::stop()
{
    {
        std::unique_lock lk(m_);
        cv_.wait(lk, [this] { return !claimed_ && busy_ == 0; });
        // Holding the claim makes claim() fail while the threads are joined.
        claimed_ = true;
    }
    for (Slot& s : slots_) {
        if (!s.thread.joinable())
            continue;
        {
            std::lock_guard lk(s.m);
            s.state = 3;
            s.cv.notify_one();
        }
        s.thread.join();
        // State 3 outlives the thread, so it is reset for a later dispatch to find the slot idle.
        s.state = 0;
        live_.fetch_sub(1, std::memory_order_acq_rel);
    }
    std::lock_guard lk(m_);
    claimed_ = false;
    cv_.notify_all();
}

void ParallelPool::run(Slot& s)
{
    systhread_set_name("kivparallel");
    std::unique_lock lk(s.m);
    bool first = true;
    bool joined = false;
    void* group = nullptr;
    for (;;) {
        s.cv.wait(lk, [&s] { return s.state == 1 || s.state == 3; });
        if (s.state == 3)
            break;
        t_sysparallel_worker* w = s.worker;
        // Only the first task sets the thread's priority or audio group; later tasks run with
        // whatever that one chose.
        if (first) {
            first = false;
            const char prio = w->task ? w->task->priority : 0;
            if (prio & SYSPARALLEL_PRIORITY_HIGH) {
                group = audio_thread_join();
                joined = true;
            } else if (prio & SYSPARALLEL_PRIORITY_MEDIUM) {
                systhread_setpriority(systhread_self(), 15);
            }
        }
        // Unlocked during the work, so a dispatch to this slot sees state 1 and returns false
        // without waiting.
        lk.unlock();
        run_parallel_worker(w);
        lk.lock();
        s.worker = nullptr;
        // The slot turns idle before busy_ drops, so once finish() returns its slots can take new
        // work.
        s.state = 0;
        std::lock_guard plk(m_);
        if (--busy_ == 0)
            cv_.notify_all();
    }
    if (joined)
        audio_thread_leave(group);
}

}  // namespace kiv::sched
