// Reference counts and the teardown of objects.
#include <atomic>

#include "kiv/class.h"
#include "kiv/obex.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "classes/class_internal.h"
#include "objects/eventcontext_internal.h"
#include "classes/method_call.h"
#include "objects/obex_internal.h"
#include "objects/object_free_deferred.h"
#include "objects/object_live.h"
#include "objects/object_refs.h"
#include "registry/registry_internal.h"
#include "objects/object_sched_seam.h"
#include "sched/scheduler.h"

namespace kiv::objects {

namespace {

std::atomic<t_atom_long> g_within_freeobject{0};

// Frees the records of a list whose head lives in the header word, first to last. Each
// record's free unlinks it; one that does not would be met again, so the walk stops.
void free_list(void*& head)
{
    while (void* record = head) {
        freeobject(record);
        if (head == record) {
            head = nullptr;
            break;
        }
    }
}

// The part of the teardown that runs under the registry lock: drops one reference.
// Returns true when references remain (the object stays).
bool release_reference(void* x, obex_info* info)
{
    registry_lock();
    std::int32_t left =
        std::atomic_ref<std::int32_t>(info->refcount).fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left > 0)
        object_decrement_registered(x);
    registry_unlock();
    return left > 0;
}

void run_free_methods(kivclass* c, void* x)
{
    for (kivclass* k = c; k; k = k->superclass) {
        if (k->free_method)
            call_free_method(k->free_method, x);
    }
}

// After the free functions: purges what the info record asks for and frees the obex.
void release_obex(void* x, void* own_scheduler)
{
    if (obex_info* info = object_obex_info(x)) {
        t_atom_ulong flags = obex_flags_get(info);
        if (flags & OBEX_FLAG_SCHEDPURGE)
            kiv::sched::purge_object_clocks(own_scheduler, x);
        if (flags & OBEX_FLAG_QELEMPURGE)
            queue_seam_purge_object(x);
        // Bit 0x100 stays set until the info record goes with the obex just below.
    }
    object_obex_free_internal(x);
}

// The last steps of every teardown: "#X" let go, the header invalidated, the memory released.
void release_memory(object* o)
{
    static symbol* s_x = gensym("#X");
    if (s_x->binding == o)
        s_x->binding = nullptr;
    o->magic = 0;
    live_object_remove(o);
    refs_object_gone(o);
    sysmem_freeptr(o);
}

// After the free functions of an object that is not tiny: its outlets, inlets and event-context
// places, then its memory.
void release_parts(object* o)
{
    free_list(o->outlets);
    free_list(o->inlets);
    eventcontext_clear_object(o);
    release_memory(o);
}

// Teardown of an object with an info record or of a box class: references, "willfree",
// the scheduler lock, unregistering and the purges.
void free_full(object* o, kivclass* c, obex_info* info)
{
    void* x = o;
    const bool box = c && (c->flags & CLASS_FLAG_BOX);
    t_critical lock_region = nullptr;
    void* own_scheduler = nullptr;

    if (info && release_reference(x, info))
        return;
    const freeing_here freeing(x);
    static symbol* s_willfree = gensym("willfree");
    object_notify(x, s_willfree, nullptr);
    if (box) {
        // A clock of the object's scheduler cannot fire into the object meanwhile.
        lock_region = scheduler_get_timer_critical(scheduler_fromobject(x));
        critical_enter(lock_region);
    }
    if (obex_info* now = object_obex_info(x))
        own_scheduler = now->scheduler;
    g_within_freeobject.fetch_add(1, std::memory_order_acq_rel);
    if (object_unregister(x) != 0) {
        g_within_freeobject.fetch_sub(1, std::memory_order_acq_rel);
        if (box)
            critical_exit(lock_region);
        return;
    }
    if (obex_info* now = object_obex_info(x))
        obex_flags_set(now, OBEX_FLAG_FREEING);
    refs_object_going(x);

    run_free_methods(c, x);

    release_obex(x, own_scheduler);
    g_within_freeobject.fetch_sub(1, std::memory_order_acq_rel);
    if (box)
        critical_exit(lock_region);
    if (own_scheduler)
        kiv::sched::free_scheduler_if_owned(own_scheduler, x);
    release_parts(o);
}

// Teardown of an object known to be live.
void free_live_object(void* x)
{
    auto o = static_cast<object*>(x);
    if (o->magic != KIV_OBJECT_MAGIC) {
        error("freeobject: %lx: bad object", reinterpret_cast<unsigned long>(x));
        return;
    }
    kivclass* c = class_from_entry1(o->message_list);
    if (object_free_deferred_take(x, c))
        return;
    if (c && c->tiny) {
        refs_object_going(x);
        run_free_methods(c, x);
        // A tiny class may keep an obex in a field of its own.
        if (void** slot = obex_slot_of(x, c); slot && *slot)
            release_obex(x, nullptr);
        release_memory(o);
        return;
    }
    void** slot = c ? obex_slot_of(x, c) : nullptr;
    obex_info* info = slot ? obex_info_of(*slot) : nullptr;
    if (info || (c && (c->flags & CLASS_FLAG_BOX))) {
        free_full(o, c, info);
        return;
    }
    // Without an info record there is no reference to drop, no client to tell and no
    // registration; the free functions may still have made an obex.
    refs_object_going(x);
    g_within_freeobject.fetch_add(1, std::memory_order_acq_rel);
    run_free_methods(c, x);
    if (void** now = obex_slot(x); now && *now)
        release_obex(x, nullptr);
    g_within_freeobject.fetch_sub(1, std::memory_order_acq_rel);
    release_parts(o);
}

}  // namespace

}  // namespace kiv::objects

using namespace kiv::objects;

extern "C" {

KIV_EXPORT void freeobject(void* x)
{
    // Only live objects are read: a pointer to a freed object is recognised without
    // touching its memory.
    if (!x || !live_object_contains(x)) {
        error("freeobject: %lx: bad object", reinterpret_cast<unsigned long>(x));
        return;
    }
    free_live_object(x);
}

KIV_EXPORT t_kiv_err object_free(void* x)
{
    if (!x)
        return -2;
    if (!live_object_contains(x)) {
        freeobject(x);  // reports the bad object
        return -2;
    }
    if (!static_cast<object*>(x)->message_list)
        return -2;
    free_live_object(x);
    return 0;
}

KIV_EXPORT void* object_release(void* x)
{
    freeobject(x);
    return nullptr;
}

KIV_EXPORT t_kiv_err object_retain(void* x)
{
    object_obex_enforce(x);
    obex_info* info = object_obex_info(x);
    if (!info)
        return -1;
    std::atomic_ref<std::int32_t>(info->refcount).fetch_add(1, std::memory_order_acq_rel);
    return 0;
}

KIV_EXPORT t_atom_long within_freeobject(void)
{
    return g_within_freeobject.load(std::memory_order_acquire);
}

}  // extern "C"
