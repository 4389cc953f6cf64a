// Deferred calls: a method call with a copy of its arguments, run on the main thread by
// the element (qelem or sysqelem) that carries it. A call frees itself once it has run.
#include <cstring>
#include <mutex>

#include "kiv/class.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "objects/eventcontext_internal.h"
#include "classes/method_call.h"
#include "objects/object_live.h"
#include "sched/call_atoms.h"
#include "sched/qelem_internal.h"
#include "sched/qelem_queue.h"

namespace {

using kiv::objects::as_method;

// Element kinds kept in the call's flags.
enum : long {
    DEFER_FLAG_IDLE = 0x1,      // the element is on the idle queue
    DEFER_FLAG_SYSQELEM = 0x2,  // the element is a sysqelem, freed as an object
};

struct deferred_call {
    object_tiny header;
    void* target;
    symbol* selector;
    method fn;
    short argc;
    atom* argv;
    void* element;
    long flags;
};

std::once_flag s_defer_class_once;
kivclass* s_defer_class = nullptr;

void defer_free(deferred_call* d)
{
    sysmem_freeptr(d->argv);
    d->argv = nullptr;
    if (d->flags & DEFER_FLAG_SYSQELEM)
        object_free(d->element);
    else if (d->flags & DEFER_FLAG_IDLE)
        qelem_idlefree(static_cast<t_qelem*>(d->element));
    else
        qelem_free(static_cast<t_qelem*>(d->element));
    d->element = nullptr;
}

// An unnamed built-in class, never registered; its instances are tiny (no obex).
void make_defer_class()
{
    kivclass* c = class_new("", nullptr, as_method(&defer_free), sizeof(deferred_call), nullptr, 0);
    if (!c)
        return;
    c->tiny = 1;
    s_defer_class = c;
}

symbol* idlepriority()
{
    static symbol* s = gensym("idlepriority");
    return s;
}

// A new call with a copy of the arguments (16 raw bytes each), or null.
deferred_call* make_call(void* target, method fn, symbol* s, short argc, atom* argv)
{
    std::call_once(s_defer_class_once, make_defer_class);
    auto d = static_cast<deferred_call*>(object_alloc(s_defer_class));
    if (!d)
        return nullptr;
    d->target = target;
    d->selector = s;
    d->fn = fn;
    d->element = nullptr;
    d->flags = 0;
    if (!kiv::sched::copy_call_atoms(argc, argv, &d->argc, &d->argv)) {
        object_free(d);
        return nullptr;
    }
    // Freeing the target purges this call from whichever queue it is on.
    kiv::sched::mark_for_queue_purge(target);
    return d;
}

// A call carried by a new qelem; null (nothing queued) when either cannot be made.
deferred_call* make_qelem_call(void* target, method fn, symbol* s, short argc, atom* argv)
{
    deferred_call* d = make_call(target, fn, s, argc, argv);
    if (!d)
        return nullptr;
    t_qelem* q = qelem_new(d, &kiv::sched::defer_exec);
    if (!q) {
        object_free(d);
        return nullptr;
    }
    d->element = q;
    return d;
}

// A target that is no live object any more (or a pointer that never was one) is not called.
bool target_callable(void* target)
{
    return !target || (kiv::objects::live_object_contains(target) && !object_isnogood(target));
}

}  // namespace

namespace kiv::sched {

void defer_exec(void* call)
{
    auto d = static_cast<deferred_call*>(call);
    if (d->fn && target_callable(d->target)) {
        kiv::objects::eventcontext_replace_object(d, d->target);
        kiv::objects::call_method_gimme(d->fn, d->target, d->selector, d->argc, d->argv);
    }
    object_free(d);
}

void defer_exec_sys(void* call, t_sysqelem*)
{
    defer_exec(call);
}

void* defer_target(void* call)
{
    return static_cast<deferred_call*>(call)->target;
}

}  // namespace kiv::sched

extern "C" {

void defer_init(void)
{
    idlepriority();
}

KIV_EXPORT void* defer(void* target, method fn, symbol* s, short argc, atom* argv)
{
    if (systhread_ismainthread()) {
        if (fn)
            kiv::objects::call_method_gimme(fn, target, s, argc, argv);
        return nullptr;
    }
    return defer_low(target, fn, s, argc, argv);
}

KIV_EXPORT void* defer_medium(void* target, method fn, symbol* s, short argc, atom* argv)
{
    return defer(target, fn, s, argc, argv);
}

KIV_EXPORT void* defer_low(void* target, method fn, symbol* s, short argc, atom* argv)
{
    deferred_call* d = make_qelem_call(target, fn, s, argc, argv);
    if (!d)
        return nullptr;
    auto q = static_cast<t_qelem*>(d->element);
    if (s != idlepriority())
        qelem_setowner(q, target);
    qelem_set(q);
    return d;
}

KIV_EXPORT void* defer_front(void* target, method fn, symbol* s, short argc, atom* argv)
{
    deferred_call* d = make_qelem_call(target, fn, s, argc, argv);
    if (!d)
        return nullptr;
    auto q = static_cast<t_qelem*>(d->element);
    if (s == idlepriority()) {
        d->flags |= DEFER_FLAG_IDLE;
        qelem_idlefront(q);
    } else {
        qelem_setowner(q, target);
        qelem_front(q);
    }
    return d;
}

KIV_EXPORT void* defer_sys_low(void* target, method fn, symbol* s, short argc, atom* argv)
{
    deferred_call* d = make_call(target, fn, s, argc, argv);
    if (!d)
        return nullptr;
    t_sysqelem* q = sysqelem_new(d, &kiv::sched::defer_exec_sys, nullptr, nullptr);
    if (!q) {
        object_free(d);
        return nullptr;
    }
    d->element = q;
    d->flags |= DEFER_FLAG_SYSQELEM;
    sysqelem_set(q);
    return d;
}

}  // extern "C"
