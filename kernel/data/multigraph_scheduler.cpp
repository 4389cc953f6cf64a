// The graph scheduler: hands out nodes whose inputs are all done, one run at a time.
#include <condition_variable>
#include <mutex>
#include <new>
#include <vector>

#include "data/multigraph_internal.h"

struct multigraph_scheduler {
    struct object header;
    struct Sync {
        std::mutex m;
        std::condition_variable cv;
        std::vector<t_multinode*> pending;  // not yet handed out, in dependency order
        std::vector<t_multinode*> running;  // handed out in this run, in that order
        long active = 0;
        long ready = 0;  // -1 once the run is over
    }* sync;
    t_multigraph* graph;
};

using namespace kiv::data;

namespace {

bool inputs_done(t_multinode* n)
{
    return __atomic_load_n(&n->donecount, __ATOMIC_ACQUIRE) >= n->numin;
}

// Nodes of the pending order without incoming edges: the graph's sources, and also feeders
// connected through the graph without being added to it.
long unfed_count(const std::vector<t_multinode*>& pending)
{
    long n = 0;
    for (t_multinode* node : pending)
        n += node->numin == 0;
    return n;
}

}  // namespace

namespace kiv::data {

long multigraph_scheduler_size()
{
    return sizeof(t_multigraph_scheduler);
}

void* multigraph_scheduler_free(t_multigraph_scheduler* x)
{
    delete x->sync;
    x->sync = nullptr;
    return nullptr;
}

}  // namespace kiv::data

KIV_EXPORT t_multigraph_scheduler* multigraph_scheduler_new(t_multigraph* g)
{
    if (!g)
        return nullptr;
    multinode_init();
    auto* x = static_cast<t_multigraph_scheduler*>(object_alloc(multigraph_scheduler_class()));
    if (!x)
        return nullptr;
    x->graph = g;
    x->sync = new (std::nothrow) t_multigraph_scheduler::Sync;
    if (!x->sync) {
        object_free(x);
        return nullptr;
    }
    if (t_linklist* chain = multigraph_dependency_chain(g, nullptr)) {
        for (t_atom_long i = 0, n = linklist_getsize(chain); i < n; ++i)
            x->sync->pending.push_back(static_cast<t_multinode*>(linklist_getindex(chain, i)));
        linklist_chuck(chain);
    }
    x->sync->ready = unfed_count(x->sync->pending);
    return x;
}

KIV_EXPORT t_multinode* multigraph_scheduler_acquire(t_multigraph_scheduler* x)
{
    if (!x || !x->sync)
        return nullptr;
    auto& s = *x->sync;
    std::unique_lock lk(s.m);
    // With nothing left to hand out there is nothing to wait for.
    while (s.ready == 0 && !s.pending.empty()) {
        --s.active;
        s.cv.wait(lk);
        ++s.active;
    }
    if (s.ready <= 0)
        return nullptr;
    t_multinode* node = nullptr;
    for (auto it = s.pending.begin(); it != s.pending.end(); ++it) {
        if (inputs_done(*it)) {
            node = *it;
            s.pending.erase(it);
            break;
        }
    }
    if (!node)
        return nullptr;  // nothing the ready count promised (a graph changed under its scheduler)
    s.running.push_back(node);
    --s.ready;
    if (s.ready > s.active)
        s.cv.notify_one();
    return node;
}

KIV_EXPORT long multigraph_scheduler_release(t_multigraph_scheduler* x, t_multinode* node)
{
    if (!x || !x->sync || !node)
        return 0;
    auto& s = *x->sync;
    std::lock_guard lk(s.m);
    long made = 0;
    for (t_atom_long i = 0; i < node->outputcount; ++i) {
        for (t_atom_long j = 0, n = linklist_getsize(node->outputs[i]); j < n; ++j) {
            t_multinode* d = static_cast<t_multiedge*>(linklist_getindex(node->outputs[i], j))->dst;
            if (__atomic_add_fetch(&d->donecount, 1, __ATOMIC_ACQ_REL) == d->numin)
                ++made;
        }
    }
    __atomic_store_n(&node->donecount, 0, __ATOMIC_RELEASE);
    s.ready += made;
    if (s.ready == 0 && s.pending.empty()) {
        s.ready = -1;
        s.cv.notify_all();
    } else if (s.ready > s.active) {
        s.cv.notify_one();
    }
    return made;
}

KIV_EXPORT void multigraph_scheduler_complete(t_multigraph_scheduler* x)
{
    if (!x || !x->sync)
        return;
    auto& s = *x->sync;
    std::lock_guard lk(s.m);
    s.pending.swap(s.running);
    s.running.clear();
    s.ready = unfed_count(s.pending);
}

namespace kiv::data {

// For the parallel iterator: whether a run has anything to do, and the workers taking part.
bool scheduler_has_work(t_multigraph_scheduler* x)
{
    if (!x || !x->sync)
        return false;
    std::lock_guard lk(x->sync->m);
    return !(x->sync->ready == 0 && x->sync->pending.empty());
}

void scheduler_set_active(t_multigraph_scheduler* x, long workers)
{
    std::lock_guard lk(x->sync->m);
    x->sync->active = workers;
}

}  // namespace kiv::data
