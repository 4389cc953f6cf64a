// The peers of a hub: one per scheduler that has receivers, found, made, joined and left
// under the hub's peer lock. A peer that loses its last receiver while the peer list is busy
// (a delivery on this very thread holds it for reading) stays listed with no receivers and is
// reaped by the next removal or delivery that finds the list free. Removed peers are freed
// under their scheduler's region, so never while their clock routine runs.
#include <algorithm>
#include <atomic>

#include "common/method_cast.h"
#include "hub/through_internal.h"
#include "sched/scheduler.h"

namespace kiv::hub {

namespace {

std::atomic_ref<int32_t> count_of(t_through* x)
{
    return std::atomic_ref<int32_t>(x->count);
}

// The region the peer's clock runs under; none once its scheduler is gone (a patcher's or
// device's scheduler goes with it, possibly before its peers), when no clock of it can run.
t_critical peer_region(t_through* p)
{
    return kiv::sched::is_scheduler(p->scheduler) ? scheduler_get_timer_critical(p->scheduler) : nullptr;
}

void free_peer_on_main(t_through* p, symbol*, short, atom*)
{
    t_critical region = peer_region(p);
    if (region)
        critical_enter(region);
    object_free(p);
    if (region)
        critical_exit(region);
}

}  // namespace

// Its clock runs under its scheduler's region: the peer goes under that region. When another
// thread holds it, or this thread is inside the peer's own clock routine, the main thread
// frees the peer later, so no thread waits here for another scheduler's run.
void free_peer(t_through* p)
{
    t_critical region = peer_region(p);
    if (!region) {
        object_free(p);
        return;
    }
    if (critical_tryenter(region) == 0) {
        const bool busy = p->delivering != 0;
        if (!busy)
            object_free(p);
        critical_exit(region);
        if (!busy)
            return;
    }
    defer_low(p, kiv::objects::as_method(&free_peer_on_main), nullptr, 0, nullptr);
}

t_through* find_peer_locked(t_through* hub, t_scheduler* s)
{
    for (t_through* p : *hub->peers)
        if (p->scheduler == s)
            return p;
    return nullptr;
}

void reap_orphans(t_through* hub)
{
    if (std::atomic_ref<int32_t>(hub->orphans).load(std::memory_order_acquire) == 0)
        return;
    if (systhread_rwlock_trywrlock(hub->peer_lock) != 0)
        return;
    std::atomic_ref<int32_t>(hub->orphans).store(0, std::memory_order_release);
    // Each count is read once: a removal may still drop one to 0 meanwhile (it takes no
    // lock), and a peer judged twice could leave the list without being freed.
    std::vector<t_through*> gone;
    std::erase_if(*hub->peers, [&gone](t_through* p) {
        if (count_of(p).load(std::memory_order_acquire) != 0)
            return false;
        gone.push_back(p);
        return true;
    });
    systhread_rwlock_wrunlock(hub->peer_lock);
    for (t_through* p : gone)
        free_peer(p);
}

}  // namespace kiv::hub

using namespace kiv::hub;

extern "C" {

KIV_EXPORT long through_add(t_through* hub, t_scheduler* s, void* receiver)
{
    if (!hub) {
        bug("through_add: peer is NULL!");
        return 0;
    }
    if (!s) {
        outlet_add(hub->outlet, receiver);
        return 0;
    }
    // Joining an existing peer counts it under the read lock, so it cannot be reaped between.
    systhread_rwlock_rdlock(hub->peer_lock);
    t_through* peer = find_peer_locked(hub, s);
    if (peer)
        count_of(peer).fetch_add(1, std::memory_order_acq_rel);
    systhread_rwlock_rdunlock(hub->peer_lock);
    if (!peer) {
        t_through* made = record_new(hub->name, s);
        if (!made)
            return -1;
        if (systhread_rwlock_trywrlock(hub->peer_lock) != 0) {
            object_free(made);
            return -1;
        }
        // Another thread may have made this scheduler's peer meanwhile.
        peer = find_peer_locked(hub, s);
        if (!peer) {
            hub->peers->push_back(made);
            peer = made;
            made = nullptr;
        }
        count_of(peer).fetch_add(1, std::memory_order_acq_rel);
        systhread_rwlock_wrunlock(hub->peer_lock);
        if (made)
            object_free(made);
    }
    // A receiver attached twice is refused by the outlet and not counted twice.
    if (outlet_add(peer->outlet, receiver) != 0 && count_of(peer).fetch_sub(1, std::memory_order_acq_rel) == 1) {
        std::atomic_ref<int32_t>(hub->orphans).store(1, std::memory_order_release);
        reap_orphans(hub);
    }
    return 0;
}

KIV_EXPORT void through_rm(t_through* hub, t_scheduler* s, void* receiver)
{
    if (!hub)
        return;
    if (!s) {
        outlet_rm(hub->outlet, receiver);
        return;
    }
    systhread_rwlock_rdlock(hub->peer_lock);
    t_through* peer = find_peer_locked(hub, s);
    systhread_rwlock_rdunlock(hub->peer_lock);
    // The receiver's own count keeps the peer listed until it is dropped.
    if (!peer)
        return;
    outlet_rm(peer->outlet, receiver);
    if (count_of(peer).fetch_sub(1, std::memory_order_acq_rel) == 1) {
        std::atomic_ref<int32_t>(hub->orphans).store(1, std::memory_order_release);
        reap_orphans(hub);
    }
}

KIV_EXPORT void through_fanmess(t_through* hub, t_scheduler* s, void* sources, symbol* sel, short ac, atom* av)
{
    if (!hub)
        return;
    systhread_rwlock_rdlock(hub->peer_lock);
    t_through* peer = find_peer_locked(hub, s);
    outlet_fanmess(peer ? peer->outlet : hub->outlet, sources, sel, ac, av);
    systhread_rwlock_rdunlock(hub->peer_lock);
    reap_orphans(hub);
}

}  // extern "C"
