// Delivery of one message to every group of a hub: directly to the groups that share the
// sender's scheduler, through a queue drained by the record's clock for the others.
#include <atomic>
#include <climits>
#include <utility>

#include "hub/through_internal.h"
#include "sched/scheduler.h"

namespace kiv::hub {

namespace {

struct Request {
    t_scheduler* sender;
    long flags;
    symbol* selector;
    long ac;
    atom* av;
    t_through_done done;
    void* argument;
    QueuedMessage* shared = nullptr;
};

bool chained(t_scheduler* s)
{
    return std::atomic_ref<t_atom_long>(s->chained).load(std::memory_order_acquire) != 0;
}

double time_of(t_scheduler* s)
{
    double t = 0.0;
    scheduler_gettime(s, &t);
    return t;
}

void offer(t_through* x, Request& r)
{
    t_scheduler* mine = x->scheduler;
    // A peer left without receivers waits to be reaped; its scheduler may be gone already.
    if (mine && std::atomic_ref<int32_t>(x->count).load(std::memory_order_acquire) == 0)
        return;
    if (!r.sender || !mine || r.sender == mine) {
        send_direct(x, r.selector, r.ac, r.av);
        return;
    }
    // A peer whose scheduler was freed while its receivers wait for their deferred free takes
    // nothing more.
    if (!kiv::sched::is_scheduler(mine))
        return;
    if (chained(r.sender) && chained(mine)) {
        send_direct(x, r.selector, r.ac, r.av);
        return;
    }
    if (r.flags & THROUGH_FLAG_LOCAL_ONLY)
        return;
    if (!r.shared) {
        r.shared = new (std::nothrow) QueuedMessage;
        if (r.shared) {
            r.shared->selector = r.selector;
            r.shared->atoms.assign(r.av, r.av + r.ac);
            r.shared->done = r.done;
            r.shared->argument = r.argument;
        }
    }
    if (r.shared) {
        r.shared->refs.fetch_add(1, std::memory_order_relaxed);
        systhread_mutex_lock(x->pending_lock);
        if (!x->pending)
            x->pending = new std::vector<QueuedMessage*>;
        x->pending->push_back(r.shared);
        systhread_mutex_unlock(x->pending_lock);
    }
    // Due in this scheduler at the time the sender had; a later scheduler runs it at once.
    clock_fdelay(x->clock, time_of(r.sender) - time_of(mine));
}

}  // namespace

void queued_release(QueuedMessage* m)
{
    if (m->refs.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    const t_through_done done = m->done;
    void* const argument = m->argument;
    delete m;
    if (done)
        done(argument);
}

void send_direct(t_through* x, symbol* s, long ac, atom* av)
{
    static symbol* const s_bang = gensym("bang");
    static symbol* const s_int = gensym("int");
    static symbol* const s_float = gensym("float");
    static symbol* const s_list = gensym("list");
    if (!outlet_get(x->outlet))
        return;
    if (ac > SHRT_MAX) {
        object_error(&x->ob, "%s: message of %ld atoms is too long to send", x->name->name, ac);
        return;
    }
    const auto n = static_cast<short>(ac);
    if (s == s_bang)
        outlet_bang(x->outlet);
    else if (s == s_int)
        outlet_int(x->outlet, ac > 0 ? atom_getlong(av) : 0);
    else if (s == s_float)
        outlet_float(x->outlet, ac > 0 ? atom_getfloat(av) : 0.0);
    else if (s == s_list)
        outlet_list(x->outlet, s, n, av);
    else
        outlet_anything(x->outlet, s, n, av);
}

void send_pending(t_through* x)
{
    systhread_mutex_lock(x->pending_lock);
    std::vector<QueuedMessage*>* list = std::exchange(x->pending, nullptr);
    systhread_mutex_unlock(x->pending_lock);
    if (!list)
        return;
    // A receiver removed meanwhile may take the peer out of the hub's list; the peer itself
    // stays until this run is over.
    x->delivering = 1;
    for (QueuedMessage* m : *list)
        send_direct(x, m->selector, static_cast<long>(m->atoms.size()), m->atoms.data());
    x->delivering = 0;
    for (QueuedMessage* m : *list)
        queued_release(m);
    delete list;
}

}  // namespace kiv::hub

using namespace kiv::hub;

extern "C" {

KIV_EXPORT void through_scheduler_sendit_extended(t_through* hub, t_scheduler* sender, void* device, long flags,
                                                  symbol* s, long ac, atom* av, t_through_done done,
                                                  void* argument)
{
    if (!hub || !s)
        return;
    if (systhread_ismainthread())
        sender = nullptr;
    Request r{sender, flags, s, ac > 0 ? ac : 0, av, done, argument};
    hub_hold(hub);
    offer(hub, r);
    systhread_rwlock_rdlock(hub->peer_lock);
    for (t_through* p : *hub->peers)
        offer(p, r);
    systhread_rwlock_rdunlock(hub->peer_lock);
    reap_orphans(hub);
    if (device)
        object_method(device, gensym("handlesend"), hub->name, s, reinterpret_cast<void*>(r.ac), av);
    hub_release(hub);
    if (r.shared)
        queued_release(r.shared);
    else if (done)
        done(argument);
}

KIV_EXPORT void through_scheduler_sendit(t_through* hub, t_scheduler* sender, void* device, long flags, symbol* s,
                                         long ac, atom* av)
{
    through_scheduler_sendit_extended(hub, sender, device, flags, s, ac, av, nullptr, nullptr);
}

}  // extern "C"
