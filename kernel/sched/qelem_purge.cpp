// Purging a freed object's work from the queues: elements it owns, and deferred calls
// whose target it is, on the main, idle and system queues. A queued call therefore never
// reaches a freed target, and no freed object is read to decide.
#include <vector>

#include "kiv/obex.h"
#include "objects/obex_internal.h"
#include "objects/object_live.h"
#include "sched/qelem_internal.h"
#include "sched/qelem_queue.h"

namespace kiv::sched {

namespace {

bool belongs_to(const t_qelem* q, void* x)
{
    return q->owner == x || (q->callback == &defer_exec && defer_target(q->argument) == x);
}

// Under the queue lock: unlinks x's elements; the deferred calls among them go to calls.
void purge_locked(Queue& queue, void* x, std::vector<void*>& calls)
{
    t_qelem* prev = &queue.stub;
    while (t_qelem* q = prev->next) {
        if (!belongs_to(q, x)) {
            prev = q;
            continue;
        }
        queue.unlink_after(prev);
        if (q->callback == &defer_exec)
            calls.push_back(q->argument);
    }
}

void collect_call(void* call, void* ctx)
{
    static_cast<std::vector<void*>*>(ctx)->push_back(call);
}

}  // namespace

void qelem_purge_object(void* x)
{
    if (!x)
        return;
    std::vector<void*> calls;
    queue_lock();
    purge_locked(g_main_queue, x, calls);
    purge_locked(g_idle_queue, x, calls);
    queue_unlock();
    sysqelem_collect_deferred(x, &collect_call, &calls);
    for (void* call : calls)
        object_free(call);
}

void mark_for_queue_purge(void* x)
{
    if (!x || !kiv::objects::live_object_contains(x) || object_isnogood(x))
        return;
    object_obex_enforce(x);
    if (kiv::objects::obex_info* info = kiv::objects::object_obex_info(x))
        kiv::objects::obex_flags_set(info, kiv::objects::OBEX_FLAG_QELEMPURGE);
}

}  // namespace kiv::sched
