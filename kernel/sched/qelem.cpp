// Queue elements and the main and idle queues: each queue is a stub head element with a
// tail pointer, both guarded by one queue lock. The lock is never held while a trigger
// or a callback runs.
#include <atomic>

#include "kiv/core.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/systimer.h"
#include "sched/qelem_internal.h"
#include "sched/qelem_queue.h"

namespace kiv::sched {

namespace {

t_systhread_mutex g_qelem_critical = nullptr;
std::atomic<t_queue_trigger> s_dequeue_trigger{nullptr};
std::atomic<long> s_extra_target_flags{0};

// Call with the queue lock held. A last_set_time of 0 means no earlier set, so sets at 100, 130
// and 150 count 3 sets and total 50 over two intervals.
void update_statistics(t_qelem* q, bool was_set)
{
    qelem_statistics* st = q->statistics;
    if (!st)
        return;
    const double now = systimer_gettime();
    ++st->sets;
    if (was_set)
        ++st->sets_while_queued;
    if (st->last_set_time > 0.0)
        st->time_between_sets += now - st->last_set_time;
    st->last_set_time = now;
}

// Sets q at the tail (or the head) of a queue; true when the queue was empty before.
bool put_locked(Queue& queue, t_qelem* q, bool front)
{
    // Read before any change: moving a queue's only element to its front empties the queue for a
    // moment, but must not count as a start from empty.
    const bool was_empty = queue.empty();
    if (front) {
        // A front set moves an element that is already queued, so A B C with C set to the front
        // becomes C A B. A back set leaves a queued element where it is.
        if (q->set)
            queue_unlink_locked(q);
        queue.push_front(q);
    } else if (!q->set) {
        queue.push_back(q);
    }
    return was_empty;
}

// Returns whether the queue was empty before.
bool put(Queue& queue, t_qelem* q, bool front, bool trigger)
{
    if (!q)
        return false;
    queue_lock();
    const bool was_set = q->set != QUEUE_NONE;
    const bool was_empty = put_locked(queue, q, front);
    update_statistics(q, was_set);
    queue_unlock();
    // Only a start from empty fires the trigger, so setting three elements in a row with nothing
    // drained between calls it once.
    if (trigger && was_empty)
        call_dequeue_trigger();
    return was_empty;
}

void unset(t_qelem* q)
{
    if (!q)
        return;
    // The mark is tested under the lock because another thread may queue or remove q at the same
    // time.
    queue_lock();
    if (q->set)
        queue_unlink_locked(q);
    queue_unlock();
}

// Frees an element that is in no queue.
void release(t_qelem* q)
{
    sysmem_freeptr(q->statistics);
    sysmem_freeptr(q);
}

}  // namespace

// Constant initialization makes both queues ready before any static constructor runs.
constinit Queue g_main_queue{QUEUE_MAIN};
constinit Queue g_idle_queue{QUEUE_IDLE};
std::atomic<long> s_sched_qthrottle{100};
std::atomic<long> s_sched_disablequeue{0};
std::atomic<bool> s_sched_inqueue{false};

// Leaves the wake-up to the caller: true means the main queue was empty, so call_dequeue_trigger()
// may be due.
bool qelem_set_quiet(t_qelem* q)
{
    return put(g_main_queue, q, false, false);
}

// q must be in no queue. In an empty queue last is the stub, so the same link also sets the head.
void Queue::push_back(t_qelem* q)
{
    q->next = nullptr;
    last->next = q;
    last = q;
    q->set = id;
    ++count;
}

void Queue::push_front(t_qelem* q)
{
    q->next = stub.next;
    stub.next = q;
    // The first element is also the tail; with last left on the stub, the next push_back would
    // overwrite stub.next and lose q.
    if (last == &stub)
        last = q;
    q->set = id;
    ++count;
}

// The element comes back unlinked and marked as in no queue, so it can be set again at once.
t_qelem* Queue::pop_front()
{
    t_qelem* q = stub.next;
    if (!q)
        return nullptr;
    unlink_after(&stub);
    return q;
}

void Queue::unlink_after(t_qelem* prev)
{
    t_qelem* q = prev->next;
    prev->next = q->next;
    // Removing the tail moves last back to its predecessor, which is the stub when the queue
    // becomes empty.
    if (last == q)
        last = prev;
    q->next = nullptr;
    q->set = QUEUE_NONE;
    --count;
}

bool Queue::unlink(t_qelem* q)
{
    // Links run forward only, so finding the predecessor takes a walk from the stub, and the cost
    // grows with the queue's length.
    for (t_qelem* prev = &stub; prev->next; prev = prev->next) {
        if (prev->next == q) {
            unlink_after(prev);
            return true;
        }
    }
    return false;
}

void queue_lock()
{
    systhread_mutex_newlock(&g_qelem_critical, SYSTHREAD_MUTEX_NORMAL);
}

// Call only after queue_lock(), which receives the mutex pointer by address while it may still be
// null.
void queue_unlock()
{
    systhread_mutex_unlock(g_qelem_critical);
}

void queue_unlink_locked(t_qelem* q)
{
    Queue& queue = q->set == QUEUE_IDLE ? g_idle_queue : g_main_queue;
    // If the walk does not find q, its mark is cleared anyway; otherwise later back sets would
    // skip it as already queued.
    if (!queue.unlink(q))
        q->set = QUEUE_NONE;
}

void call_dequeue_trigger()
{
    if (t_queue_trigger trigger = s_dequeue_trigger.load(std::memory_order_acquire))
        trigger();
}

bool idle_queue_enabled()
{
    // The extra flags can only add bits: 0x10 in either source enables the idle queue, and
    // clearing it here does not override the target's flag.
    const t_atom_ulong flags = kiv_target_flags_get() | t_atom_ulong(s_extra_target_flags.load());
    return (flags & 0x10) != 0;
}

void queue_extra_target_flags_set(long flags)
{
    s_extra_target_flags.store(flags);
}

}  // namespace kiv::sched

using namespace kiv::sched;

extern "C" {

KIV_EXPORT t_qelem* qelem_new(void* arg, t_qelem_fn fn)
{
    // Runs once, on the first qelem_new, even with several threads calling. It binds the
    // function's address to a symbol, so code can find it by name without linking to it.
    static const bool s_published = [] {
        gensym("qelem_setowner")->binding = reinterpret_cast<void*>(&qelem_setowner);
        return true;
    }();
    (void)s_published;
    // Zeroed memory leaves statistics null, which keeps counting off for the element.
    auto q = reinterpret_cast<t_qelem*>(sysmem_newptrclear(sizeof(t_qelem)));
    if (!q)
        return nullptr;
    q->argument = arg;
    q->callback = fn;
    return q;
}

KIV_EXPORT void qelem_set(t_qelem* q)
{
    put(g_main_queue, q, false, true);
}

KIV_EXPORT void qelem_front(t_qelem* q)
{
    put(g_main_queue, q, true, true);
}

KIV_EXPORT void qelem_unset(t_qelem* q)
{
    unset(q);
}

KIV_EXPORT void qelem_free(t_qelem* q)
{
    if (!q)
        return;
    // Unlinking comes first, or a queue would keep a pointer to freed memory.
    unset(q);
    release(q);
}

KIV_EXPORT void qelem_setowner(t_qelem* q, void* owner)
{
    if (!q)
        return;
    q->owner = owner;
    // The owner is registered here as well as stored, so change it through this call and not by
    // writing the field.
    kiv::sched::mark_for_queue_purge(owner);
}

KIV_EXPORT void qelem_idleset(t_qelem* q)
{
    // An idle set never fires the trigger. With the idle queue off, the element goes to the main
    // queue, which does fire it when it was empty.
    if (idle_queue_enabled())
        put(g_idle_queue, q, false, false);
    else
        qelem_set(q);
}

KIV_EXPORT void qelem_idlefront(t_qelem* q)
{
    if (idle_queue_enabled())
        put(g_idle_queue, q, true, false);
    else
        qelem_front(q);
}

KIV_EXPORT void qelem_idleunset(t_qelem* q)
{
    // The element's mark tells which queue holds it, so one unset serves both, even if the idle
    // flag changed after it was set.
    qelem_unset(q);
}

KIV_EXPORT void qelem_idlefree(t_qelem* q)
{
    qelem_free(q);
}

KIV_EXPORT long sched_setqueuethrottle(long newval, long* oldval)
{
    // -1 only reads: from the initial 100, passing -1 returns 100 and changes nothing, while
    // passing 50 returns 100 and stores 50.
    const long old = newval == -1 ? s_sched_qthrottle.load() : s_sched_qthrottle.exchange(newval);
    if (oldval)
        *oldval = old;
    return old;
}

KIV_EXPORT long sched_disablequeue(long flag)
{
    // Returns the previous flag, so a caller can put it back afterwards.
    return s_sched_disablequeue.exchange(flag);
}

KIV_EXPORT long sched_isinqueue(void)
{
    // The flag is shared by the whole process, so the thread test is needed for other threads to
    // get 0 while it is set.
    return s_sched_inqueue.load(std::memory_order_acquire) && systhread_ismainthread() ? 1 : 0;
}

KIV_EXPORT void sched_set_triggerscheddequeuemethod(t_queue_trigger fn)
{
    s_dequeue_trigger.store(fn, std::memory_order_release);
}

KIV_EXPORT void sched_printqueue(void)
{
    long position = 0;
    for (t_qelem* q = g_main_queue.stub.next; q; q = q->next)
        post("%ld: %lx", position++, reinterpret_cast<unsigned long>(q));
}

}  // extern "C"
