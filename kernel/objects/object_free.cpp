// Reference counts and the teardown of objects.
#include <atomic>

#include "kiv/class.h"
#include "kiv/obex.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "objects/class_internal.h"
#include "objects/eventcontext_internal.h"
#include "objects/method_call.h"
#include "objects/obex_internal.h"
#include "objects/object_live.h"
#include "objects/registry_internal.h"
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
bool release_reference(void* x)
{
    obex_info* info = object_obex_info(x);
    if (!info)
        return false;
    registry_lock();
    std::int32_t left =
        std::atomic_ref<std::int32_t>(info->refcount).fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left > 0)
        object_decrement_registered(x);
    registry_unlock();
    return left > 0;
}

}  // namespace

}  // namespace kiv::objects

using namespace kiv::objects;

extern "C" {

KIV_EXPORT void freeobject(void* x)
{
    // Only live objects are read: a pointer to a freed object is recognised without
    // touching its memory.
    if (!x || !live_object_contains(x) || object_isnogood(x)) {
        error("freeobject: %lx: bad object", reinterpret_cast<unsigned long>(x));
        return;
    }
    auto o = static_cast<object*>(x);
    kivclass* c = class_from_entry1(o->message_list);
    const bool tiny = c && c->tiny;
    const bool box = c && (c->flags & CLASS_FLAG_BOX);
    t_critical lock_region = nullptr;
    void* own_scheduler = nullptr;

    if (!tiny) {
        if (release_reference(x))
            return;
        static symbol* s_willfree = gensym("willfree");
        object_notify(x, s_willfree, nullptr);
        if (box) {
            // A clock of the object's scheduler cannot fire into the object meanwhile.
            lock_region = scheduler_get_timer_critical(scheduler_fromobject(x));
            critical_enter(lock_region);
        }
        if (obex_info* info = object_obex_info(x))
            own_scheduler = info->scheduler;
        g_within_freeobject.fetch_add(1, std::memory_order_acq_rel);
        if (object_unregister(x) != 0) {
            g_within_freeobject.fetch_sub(1, std::memory_order_acq_rel);
            if (box)
                critical_exit(lock_region);
            return;
        }
        if (obex_info* info = object_obex_info(x))
            obex_flags_set(info, OBEX_FLAG_FREEING);
    }

    for (kivclass* k = c; k; k = k->superclass) {
        if (k->free_method)
            call_free_method(k->free_method, x);
    }

    if (!tiny) {
        if (obex_info* info = object_obex_info(x)) {
            t_atom_ulong flags = obex_flags_get(info);
            if (flags & OBEX_FLAG_SCHEDPURGE)
                kiv::sched::purge_object_clocks(own_scheduler, x);
            if (flags & OBEX_FLAG_QELEMPURGE)
                queue_seam_purge_object(x);
            // Bit 0x100 stays set until the info record goes with the obex just below.
        }
        object_obex_free_internal(x);
        g_within_freeobject.fetch_sub(1, std::memory_order_acq_rel);
        if (box)
            critical_exit(lock_region);
        if (own_scheduler)
            kiv::sched::free_scheduler_if_owned(own_scheduler, x);
        free_list(o->outlets);
        free_list(o->inlets);
        eventcontext_clear_object(x);
    }

    static symbol* s_x = gensym("#X");
    if (s_x->binding == x)
        s_x->binding = nullptr;

    o->magic = 0;
    live_object_remove(x);
    sysmem_freeptr(x);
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
    freeobject(x);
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
