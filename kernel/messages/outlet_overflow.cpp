// The feedback guard's shared parts: the per-thread send record and its stack limit, and
// the disabling of a patcher's outlets until the user dismisses the overflow error.
#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "kiv/class.h"
#include "kiv/post.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/systhread.h"
#include "objects/app_patcher_interface.h"
#include "classes/method_call.h"
#include "messages/outlet_internal.h"
#include "objects/patcher_query.h"

namespace kiv::objects {

constinit thread_local outlet_thread_record t_outlet_thread __attribute__((tls_model("initial-exec"))) = {
    0, UINTPTR_MAX, nullptr, 0, nullptr, UINTPTR_MAX};

std::atomic<std::int32_t> s_outlet_insideoverflow{0};

namespace {

struct t_outlet_error_listener {
    object ob;
    object* patcher;
    object* owner;
    t_qelem* qelem;
    bool attached;
};

// The listener goes with its patcher: a patcher freed before its error was put up or
// dismissed takes the listener, its queue element and its share of the overflow count along.
t_kiv_err outlet_error_listener_notify(t_outlet_error_listener* l, symbol*, symbol* message, void* sender, void*)
{
    static symbol* const s_free = gensym("free");
    if (message == s_free && sender == l->patcher)
        freeobject(l);
    return 0;
}

std::once_flag s_listener_once;
kivclass* s_listener_class = nullptr;

kivclass* listener_class()
{
    std::call_once(s_listener_once, [] {
        kivclass* c = class_new("outlet_error_listener", nullptr, as_method(&outlet_error_listener_free),
                                sizeof(t_outlet_error_listener), nullptr, 0);
        if (!c)
            return;
        class_addmethod(c, as_method(&outlet_error_listener_errordismissed), "errordismissed", atomtype_cant, 0);
        class_addmethod(c, as_method(&outlet_error_listener_notify), "notify", atomtype_cant, 0);
        class_register(gensym("nobox"), c);
        s_listener_class = c;
    });
    return s_listener_class;
}

// The stack size the frame-based estimate assumes when the thread reports no bounds.
std::uintptr_t assumed_stack_size()
{
    if (systhread_ismainthread()) {
        static const std::uintptr_t main_size = [] {
            rlimit rl{};
            if (getrlimit(RLIMIT_STACK, &rl) != 0 || rl.rlim_cur == 0 || rl.rlim_cur == RLIM_INFINITY)
                return std::uintptr_t{0x800000};
            return static_cast<std::uintptr_t>(rl.rlim_cur);
        }();
        return main_size;
    }
    return 0x80000;
}

// The reserve of a stack of this size: a quarter of a small stack, so that sends still run
// on it.
std::uintptr_t reserve_for(std::uintptr_t size)
{
    return std::min(kOutletStackReserve, size / 4);
}

}  // namespace

std::uintptr_t outlet_stack_limit_compute(std::uintptr_t frame)
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* low = nullptr;
        size_t size = 0;
        const bool known = pthread_attr_getstack(&attr, &low, &size) == 0 && low && size > 0;
        pthread_attr_destroy(&attr);
        if (known)
            return reinterpret_cast<std::uintptr_t>(low) + reserve_for(size);
    }
    const std::uintptr_t size = assumed_stack_size();
    return frame > size ? frame - size + reserve_for(size) : reserve_for(size);
}

bool outlet_owner_disabled(object* owner)
{
    return object_patcher_outletsdisabled(owner) != 0;
}

std::int32_t outlet_insideoverflow_count()
{
    return s_outlet_insideoverflow.load(std::memory_order_acquire);
}

}  // namespace kiv::objects

using namespace kiv::objects;

extern "C" {

KIV_EXPORT t_atom_long object_patcher_outletsdisabled(void* x)
{
    if (!x)
        return 0;
    object* patcher = object_top_patcher_with_fallback(x);
    return patcher ? interface_jpatcher_get_outletsdisabled(patcher) : 0;
}

KIV_EXPORT void object_patcher_disableoutlets(void* x)
{
    object* patcher = x ? object_top_patcher_with_fallback(x) : nullptr;
    if (!patcher || interface_jpatcher_get_outletsdisabled(patcher))
        return;
    interface_jpatcher_set_outletsdisabled(patcher, 1);
    s_outlet_insideoverflow.fetch_add(1, std::memory_order_acq_rel);
    if (!outlet_error_listener_new(x)) {
        // Without a listener nothing could ever enable the patcher again.
        interface_jpatcher_set_outletsdisabled(patcher, 0);
        s_outlet_insideoverflow.fetch_sub(1, std::memory_order_acq_rel);
    }
}

KIV_EXPORT void* outlet_error_listener_new(void* x)
{
    kivclass* c = listener_class();
    if (!c)
        return nullptr;
    auto l = static_cast<t_outlet_error_listener*>(object_alloc(c));
    if (!l)
        return nullptr;
    l->owner = static_cast<object*>(x);
    l->patcher = object_top_patcher_with_fallback(x);
    l->attached = l->patcher && object_attach_byptr_register(l, l->patcher, gensym("nobox")) == 0;
    l->qelem = qelem_new(l, reinterpret_cast<t_qelem_fn>(&outlet_error_listener_putuperror));
    if (l->qelem)
        qelem_set(l->qelem);
    return l;
}

KIV_EXPORT void outlet_error_listener_free(void* p)
{
    auto l = static_cast<t_outlet_error_listener*>(p);
    if (l->patcher)
        interface_jpatcher_set_outletsdisabled(l->patcher, 0);
    if (l->attached)
        object_detach_byptr(l, l->patcher);
    l->attached = false;
    s_outlet_insideoverflow.fetch_sub(1, std::memory_order_acq_rel);
    if (l->qelem)
        qelem_free(l->qelem);
    l->qelem = nullptr;
}

KIV_EXPORT void outlet_error_listener_errordismissed(void* p)
{
    freeobject(p);
}

KIV_EXPORT void outlet_error_listener_putuperror(void* p)
{
    auto l = static_cast<t_outlet_error_listener*>(p);
    interface_jpatcher_error_obtrusive_owner(reinterpret_cast<_jpatcher*>(l->patcher), l->owner,
                                             "stack overflow -- outlets are disabled until this message is cleared",
                                             &l->ob, 0, nullptr, nullptr, nullptr);
}

}  // extern "C"
