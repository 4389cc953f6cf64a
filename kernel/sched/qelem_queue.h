// The main and idle queues as the pass and purge code see them. Every member is used
// under the queue lock (queue_lock / queue_unlock).
#pragma once

#include <atomic>

#include "sched/qelem_internal.h"

namespace kiv::sched {

// A stub head element whose next field is the first element, and a tail pointer that
// points at the stub when the queue is empty.
struct Queue {
    constexpr explicit Queue(QueueId queue_id) : id(queue_id) {}
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    bool empty() const { return stub.next == nullptr; }
    void push_back(t_qelem* q);
    void push_front(t_qelem* q);
    // Takes the head element out (clearing its set flag); null when empty.
    t_qelem* pop_front();
    // Takes q out; false when it is not in this queue.
    bool unlink(t_qelem* q);
    // Takes out the element after prev.
    void unlink_after(t_qelem* prev);

    t_qelem stub{};
    t_qelem* last = &stub;
    long count = 0;
    QueueId id;
};

extern Queue g_main_queue;
extern Queue g_idle_queue;

// Elements per pass (100 at start), the disable flag and the in-queue flag.
extern std::atomic<long> s_sched_qthrottle;
extern std::atomic<long> s_sched_disablequeue;
extern std::atomic<bool> s_sched_inqueue;

// Calls the installed dequeue trigger, when there is one.
void call_dequeue_trigger();

// As qelem_set without calling the trigger, for callers holding a lock the trigger might
// want: true when the main queue was empty, and the caller calls the trigger once unlocked.
bool qelem_set_quiet(t_qelem* q);

// Gives a live object the flag that purges its queue elements when it is freed. Anything
// else (null, a pointer that is no live object, an object without obex) is left alone.
void mark_for_queue_purge(void* x);

}  // namespace kiv::sched
