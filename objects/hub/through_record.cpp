// Hub records: the "through" class, making and freeing the bound hub and its peers, and the
// clients' hold on the bound hub.
#include <atomic>
#include <mutex>

#include "common/forward_methods.h"
#include "hub/through_internal.h"
#include "sendreceive/named_classes.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace kiv::hub {

namespace {

// Guards the binding slots of names while a hub is looked up, bound, or unbound by its last
// client, so a hub is never taken by one thread while another frees it. Recursive: a record
// that cannot be completed is freed while it is held.
std::recursive_mutex& names_lock()
{
    static std::recursive_mutex m;
    return m;
}

void through_free(t_through* x)
{
    if (x->clock)
        freeobject(x->clock);
    if (x->value)
        sysmem_freeptr(x->value);
    if (x->name && !x->scheduler) {
        std::lock_guard<std::recursive_mutex> hold(names_lock());
        if (x->name->binding == x)
            x->name->binding = nullptr;
    }
    if (x->peers) {
        // Peers still listed here have lost their receivers (or their clients never detached).
        systhread_rwlock_wrlock(x->peer_lock);
        std::vector<t_through*> peers;
        peers.swap(*x->peers);
        systhread_rwlock_wrunlock(x->peer_lock);
        for (t_through* p : peers)
            free_peer(p);
        delete x->peers;
    }
    if (x->peer_lock)
        systhread_rwlock_free(x->peer_lock);
    if (x->pending) {
        for (QueuedMessage* m : *x->pending)
            queued_release(m);
        delete x->pending;
    }
    if (x->pending_lock)
        systhread_mutex_free(x->pending_lock);
    if (x->value_lock)
        systhread_mutex_free(x->value_lock);
}

void through_anything(t_through* x, symbol* s, long ac, atom* av)
{
    through_scheduler_sendit(x, scheduler_get(), nullptr, 0, s, ac, av);
}

void through_dblclick(t_through*) {}

}  // namespace

kivclass* through_class()
{
    static kivclass* const c = [] {
        kivclass* k = class_new("through", nullptr, as_method(&through_free), sizeof(t_through), nullptr, 0);
        if (!k)
            return k;
        kiv::objects::Forward<t_through, through_anything>::add(k);
        add_method(k, &through_dblclick, "dblclick", atomtype_cant);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

t_through* record_new(symbol* name, t_scheduler* s)
{
    auto* x = static_cast<t_through*>(object_alloc(through_class()));
    if (!x)
        return nullptr;
    x->outlet = outlet_new(x, nullptr);
    x->name = name;
    x->scheduler = s;
    if (s)
        object_obex_storeflags(x, gensym("#S"), s, 2);
    systhread_mutex_new(&x->pending_lock, 0);
    x->clock = clock_new(x, as_method(&send_pending));
    if (!s) {
        systhread_mutex_new(&x->value_lock, 0);
        systhread_rwlock_new(&x->peer_lock, 1);
        x->peers = new std::vector<t_through*>;
    }
    if (!x->outlet || !x->clock || !x->pending_lock || (!s && (!x->value_lock || !x->peer_lock))) {
        object_free(x);
        return nullptr;
    }
    return x;
}

void hub_hold(t_through* hub)
{
    std::atomic_ref<int32_t>(hub->count).fetch_add(1, std::memory_order_acq_rel);
}

void hub_release(t_through* hub)
{
    // Above one the hold is not the last: dropped without the names lock.
    std::atomic_ref<int32_t> count(hub->count);
    for (int32_t n = count.load(std::memory_order_acquire); n > 1;)
        if (count.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel))
            return;
    through_detach(hub);
}

}  // namespace kiv::hub

namespace kiv::objects {

void through_initclass()
{
    kiv::hub::through_class();
}

}  // namespace kiv::objects

using namespace kiv::hub;

extern "C" {

KIV_EXPORT t_through* through_new(symbol* name)
{
    if (!name)
        return nullptr;
    {
        std::lock_guard<std::recursive_mutex> hold(names_lock());
        void* bound = name->binding;
        t_through* x = nullptr;
        if (!bound) {
            if (!(x = record_new(name, nullptr)))
                return nullptr;
            name->binding = x;
        } else if (!object_isnogood(bound) && object_class(bound) == through_class()) {
            x = static_cast<t_through*>(bound);
        }
        if (x) {
            std::atomic_ref<int32_t>(x->count).fetch_add(1, std::memory_order_acq_rel);
            return x;
        }
    }
    error("%s: already exists", name->name);
    return nullptr;
}

KIV_EXPORT void through_detach(t_through* x)
{
    if (!x)
        return;
    {
        std::lock_guard<std::recursive_mutex> hold(names_lock());
        if (std::atomic_ref<int32_t>(x->count).fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        if (x->name->binding == x)
            x->name->binding = nullptr;
    }
    object_free(x);
}

KIV_EXPORT symbol* through_name(t_through* x)
{
    return x ? x->name : nullptr;
}

}  // extern "C"
