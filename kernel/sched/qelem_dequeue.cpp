// Passes of the main and idle queues, run by the host on its main thread. A pass runs at
// most the throttle's number of elements counted when it begins; elements set meanwhile
// wait for the next pass, which the trigger asks for.
#include <atomic>

#include "kiv/eventcontext.h"
#include "kiv/sched.h"
#include "messages/send_hold.h"
#include "sched/qelem_internal.h"
#include "sched/qelem_queue.h"

extern "C" {
KIV_EXPORT t_atom_long g_kiv_serialno = 1;
}

namespace kiv::sched {

namespace {

constexpr long kQueueContextKind = 3;

void bump_serial()
{
    std::atomic_ref<t_atom_long>(g_kiv_serialno).fetch_add(1, std::memory_order_relaxed);
}

long turns_for(long queued)
{
    const long throttle = s_sched_qthrottle.load(std::memory_order_relaxed);
    if (throttle <= 0)
        return 0;
    return queued < throttle ? queued : throttle;
}

// Under the queue lock: runs up to n elements from the head of the queue, dropping the
// lock around each callback. The element is not read once the lock is dropped: its owner
// may free it (and what it points to) while the callback runs. Returns the number run.
long run_locked(Queue& queue, long n)
{
    long ran = 0;
    while (ran < n) {
        t_qelem* q = queue.pop_front();
        if (!q)
            break;
        void* arg = q->argument;
        t_qelem_fn fn = q->callback;
        queue_unlock();
        eventcontext_begin(kQueueContextKind, 0, 0, arg);
        if (fn) {
            const kiv::objects::send_hold hold;
            fn(arg);
        }
        eventcontext_end();
        queue_lock();
        ++ran;
    }
    return ran;
}

}  // namespace

}  // namespace kiv::sched

using namespace kiv::sched;

extern "C" {

KIV_EXPORT void sched_dequeue(void)
{
    if (s_sched_disablequeue.load(std::memory_order_acquire)) {
        call_dequeue_trigger();
        return;
    }
    bump_serial();
    if (idle_queue_enabled())
        systhread_setmainthread();
    if (sched_shouldstop())
        sched_stop();

    s_sched_inqueue.store(true, std::memory_order_release);
    queue_lock();
    run_locked(g_main_queue, turns_for(g_main_queue.count));
    const bool left = !g_main_queue.empty();
    queue_unlock();
    s_sched_inqueue.store(false, std::memory_order_release);
    if (left)
        call_dequeue_trigger();
}

KIV_EXPORT long sched_idledequeue(void)
{
    s_sched_inqueue.store(true, std::memory_order_release);
    queue_lock();
    // The budget is the throttle: bounded by the main queue's length, the idle queue
    // would never run while the main queue is empty.
    const long throttle = s_sched_qthrottle.load(std::memory_order_relaxed);
    const long k = throttle > 0 ? throttle : 0;
    const long ran = run_locked(g_idle_queue, k);
    const bool waiting = !g_idle_queue.empty();
    queue_unlock();
    s_sched_inqueue.store(false, std::memory_order_release);
    // Again soon when the count ran out with idle work waiting, or when nearly all of the
    // turns were used.
    if ((ran == k && waiting) || k - ran < 10)
        return 1;
    return 0;
}

}  // extern "C"
