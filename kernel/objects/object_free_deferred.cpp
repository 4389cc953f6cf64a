// Frees deferred to the end of the outermost send on the freeing thread.
#include "objects/object_free_deferred.h"

#include <atomic>

#include "kiv/class.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "messages/outlet_internal.h"
#include "objects/app_patcher_interface.h"
#include "objects/object_live.h"
#include "platform/address_set.h"

namespace kiv::objects {

namespace {

// The objects queued on some thread; the count spares every other free the set lookup.
constinit kiv::platform::AddressSet g_queued;
constinit std::atomic<t_atom_long> g_queued_count{0};

bool is_queued(void* x)
{
    return g_queued_count.load(std::memory_order_acquire) != 0 && g_queued.contains(x);
}

bool waits(kivclass* c)
{
    static symbol* const s_patcher = gensym("jpatcher");
    return c && ((c->flags & CLASS_FLAG_BOX) || c->name == s_patcher);
}

void disable_outlets(void* x)
{
    if (!live_object_usable(x))
        return;
    // A tiny object has a 16-byte header, while outlets sits at byte 24, so reading the field
    // would run past the header.
    if (kivclass* c = object_class(x); !c || c->tiny)
        return;
    for (auto o = static_cast<t_outlet*>(static_cast<object*>(x)->outlets); o; o = o->next)
        o->flags |= OUTLET_FLAG_DISABLED;
}

}  // namespace

bool object_free_deferred_take(void* x, kivclass* c)
{
    if (is_queued(x))
        return true;
    outlet_thread_record& tr = t_outlet_thread;
    if (tr.depth <= 0 || !waits(c))
        return false;
    if (!g_queued.add(x))
        return false;
    // When the thread's record cannot take x, the set entry is undone and false makes the caller
    // free x at once.
    if (!dll_defer_free(tr, x)) {
        g_queued.remove(x);
        return false;
    }
    g_queued_count.fetch_add(1, std::memory_order_acq_rel);
    disable_outlets(x);
    if (c->flags & CLASS_FLAG_BOX) {
        if (PatcherInterface* p = patcher_interface()) {
            disable_outlets(p->box_object(static_cast<object*>(x)));
            // x is already queued at this point, so a free of it that detaching sets off stops at
            // is_queued instead of tearing it down mid-send.
            p->box_detach(static_cast<object*>(x));
        }
    }
    return true;
}

void object_free_deferred_run(void* x)
{
    // x must leave the set before freeobject, which asks object_free_deferred_take again: still
    // queued, it would count as taken care of and never be freed. An x that is not queued is left
    // alone.
    if (!g_queued.remove(x))
        return;
    g_queued_count.fetch_sub(1, std::memory_order_acq_rel);
    freeobject(x);
}

}  // namespace kiv::objects

extern "C" KIV_EXPORT t_atom_long object_free_pending(void* x)
{
    return kiv::objects::is_queued(x) ? 1 : 0;
}
