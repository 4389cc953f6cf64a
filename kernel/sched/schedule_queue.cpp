// Schedule queues: one producer thread hands pointer-size values to a lock-free queue;
// a clock set with delay 0 hands them to the callback at the scheduler's next poll.
#include <mutex>

#include "kiv/class.h"
#include "kiv/lockfreequeue.h"
#include "kiv/schedule.h"
#include "classes/method_call.h"

struct _schedule_queue {
    object_tiny header;
    void* owner;
    t_lockfreequeue* queue;
    t_clock* clock;
    t_schedule_queue_fn callback;
};

namespace {

using kiv::objects::as_method;

constexpr int kQueueSize = 32;

std::once_flag s_queue_class_once;
kivclass* s_queue_class = nullptr;

// An unnamed built-in class, never registered; its instances are tiny (no obex).
void make_queue_class()
{
    kivclass* c = class_new("", nullptr, as_method(&schedule_queue_free),
                            sizeof(t_schedule_queue), nullptr, 0);
    if (!c)
        return;
    c->tiny = 1;
    s_queue_class = c;
}

// Hands at most one queue's worth of values to the callback.
void hand_on(t_schedule_queue* q)
{
    for (int i = 0; i < kQueueSize; ++i) {
        void* value = nullptr;
        if (lockfreequeue_pop(q->queue, &value) != LOCKFREEQUEUE_OK)
            return;
        if (q->callback)
            q->callback(q->owner, value);
    }
}

}  // namespace

extern "C" {

KIV_EXPORT t_schedule_queue* schedule_queue_new(void* owner, t_schedule_queue_fn callback)
{
    std::call_once(s_queue_class_once, make_queue_class);
    auto q = static_cast<t_schedule_queue*>(object_alloc(s_queue_class));
    if (!q)
        return nullptr;
    q->owner = owner;
    q->callback = callback;
    q->queue = lockfreequeue_new(kQueueSize, sizeof(void*));
    q->clock = clock_new(q, as_method(&schedule_queue_exec));
    if (!q->queue || !q->clock) {
        freeobject(q);
        return nullptr;
    }
    return q;
}

KIV_EXPORT long schedule_queue(t_schedule_queue* q, void* value)
{
    if (lockfreequeue_push(q->queue, &value) != LOCKFREEQUEUE_OK)
        return -1;
    clock_delay(q->clock, 0);
    return 0;
}

void schedule_queue_exec(t_schedule_queue* q)
{
    hand_on(q);
}

void schedule_queue_free(t_schedule_queue* q)
{
    if (t_clock* c = q->clock) {
        q->clock = nullptr;
        freeobject(c);
    }
    if (q->queue) {
        hand_on(q);
        lockfreequeue_free(q->queue);
        q->queue = nullptr;
    }
}

}  // extern "C"
