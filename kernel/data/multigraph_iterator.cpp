// The parallel iterator: runs a scheduler's nodes on the workers of a parallel task.
#include "data/multigraph_internal.h"
#include "kiv/post.h"
#include "kiv/sysmem.h"
#include "classes/method_call.h"

struct multigraph_parallel_iterator {
    t_sysparallel_task* task;
    t_multigraph_scheduler* scheduler;
    void* data;
    t_multigraph_callback callback;
};

namespace {

// The task's workers run this loop until acquire returns null; acquire can block while nodes still
// running elsewhere hold back the pending ones.
void* iterate(t_sysparallel_worker* w)
{
    auto* it = static_cast<t_multigraph_parallel_iterator*>(w->data);
    t_multigraph_scheduler* s = it->scheduler;
    while (t_multinode* node = multigraph_scheduler_acquire(s)) {
        // With no callback the nodes still pass through in dependency order; with no data the
        // callback gets the iterator itself.
        if (it->callback)
            it->callback(w, node, it->data ? it->data : it);
        // Must follow the callback: release counts this node as done for its successors, which
        // other workers may then start.
        multigraph_scheduler_release(s, node);
    }
    return nullptr;
}

}  // namespace

KIV_EXPORT t_multigraph_parallel_iterator* multigraph_parallel_iterator_new(t_multigraph_scheduler* s, void* data,
                                                                            t_multigraph_callback cb,
                                                                            long workers, long priority)
{
    auto* it = reinterpret_cast<t_multigraph_parallel_iterator*>(sysmem_newptrclear(sizeof(t_multigraph_parallel_iterator)));
    if (!it)
        return nullptr;
    it->task = sysparallel_task_new(it, kiv::objects::as_method(&iterate), workers);
    if (!it->task) {
        sysmem_freeptr(it);
        return nullptr;
    }
    it->task->priority = static_cast<char>(priority);
    it->scheduler = s;
    it->data = data;
    it->callback = cb;
    return it;
}

KIV_EXPORT void multigraph_parallel_iterator_scheduler(t_multigraph_parallel_iterator* it,
                                                       t_multigraph_scheduler* s)
{
    if (it)
        it->scheduler = s;
}

KIV_EXPORT void multigraph_parallel_iterator_data(t_multigraph_parallel_iterator* it, void* data)
{
    if (it)
        it->data = data;
}

// Does not rearm the scheduler: a finished run leaves its ready count at -1, so a further execute
// hands out no node until multigraph_scheduler_complete is called.
KIV_EXPORT t_kiv_err multigraph_parallel_iterator_execute(t_multigraph_parallel_iterator* it)
{
    if (!it || !it->task || !kiv::data::scheduler_has_work(it->scheduler))
        return 0;
    it->task->flags &= ~static_cast<t_atom_long>(SYSPARALLEL_NOSIGNAL);
    // Set before the workers start, since acquire lowers this count while it waits and compares it
    // with the ready count to decide on a wake-up.
    kiv::data::scheduler_set_active(it->scheduler, static_cast<long>(it->task->workercount));
    return sysparallel_task_execute(it->task);
}

KIV_EXPORT void multigraph_parallel_iterator_free(t_multigraph_parallel_iterator* it)
{
    if (!it)
        return;
    // The scheduler and data stay with the caller; only the task and the iterator are freed.
    object_free(it->task);
    sysmem_freeptr(it);
}
