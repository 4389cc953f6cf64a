// Kernel-internal parts of the main-thread queues: the element records, the queue lock
// and the purge of a freed object's elements.
#pragma once

#include <cstdint>

#include "kiv/qelem.h"
#include "kiv/systhread.h"

// Timing record of an element, present only when statistics are kept for it.
struct qelem_statistics {
    t_atom_long sets;
    t_atom_long sets_while_queued;
    double last_set_time;
    double time_between_sets;
};

struct _qelem {
    t_qelem* next;
    void* argument;
    t_qelem_fn callback;
    std::int16_t set;  // which queue holds it: 0 none, else kiv::sched::QueueId
    void* owner;
    qelem_statistics* statistics;
};

namespace kiv::sched {

// Values of a qelem's set flag.
enum QueueId : std::int16_t { QUEUE_NONE = 0, QUEUE_MAIN = 1, QUEUE_IDLE = 2 };

// The queue lock that guards the main and idle queues (made on first use).
void queue_lock();
void queue_unlock();

// Under the queue lock: takes the element out of whichever queue holds it.
void queue_unlink_locked(t_qelem* q);

// Removes from every queue (main, idle, system) the elements owned by x and the deferred
// calls whose target is x, and frees those deferred calls. Called when x is freed.
void qelem_purge_object(void* x);

// System queue half of the purge: takes out the deferred calls whose target is x and
// hands each to collect(call, ctx); the caller frees them once no queue lock is held.
void sysqelem_collect_deferred(void* x, void (*collect)(void* call, void* ctx), void* ctx);

// The callbacks of a deferred call's element: a qelem's, and a sysqelem's.
void defer_exec(void* call);
void defer_exec_sys(void* call, t_sysqelem* element);
// The target of a deferred call.
void* defer_target(void* call);
// Whether the target flags hold 0x10 (the host runs the idle queue itself).
bool idle_queue_enabled();
// Flags the queues add to the kernel's target flags, for hosts (and tests) that drive the
// queues without kernel start-up.
void queue_extra_target_flags_set(long flags);

}  // namespace kiv::sched
