// Delayed calls: a method call with a copy of its arguments, run by a clock on the
// target's scheduler. A call frees itself (and its clock) once it has run, or when the
// scheduler purges the target's clocks.
#include <cstring>
#include <mutex>

#include "kiv/class.h"
#include "kiv/obex.h"
#include "kiv/qelem.h"
#include "kiv/schedule.h"
#include "kiv/sysmem.h"
#include "classes/method_call.h"
#include "objects/obex_internal.h"
#include "objects/object_live.h"
#include "sched/call_atoms.h"
#include "sched/scheduler.h"

namespace {

using kiv::objects::as_method;

struct delayed_call {
    object_tiny header;
    void* target;
    symbol* selector;
    method fn;
    short argc;
    atom* argv;
    t_clock* clock;
};

std::once_flag s_class_once;
kivclass* s_schedule_class = nullptr;

bool is_live_object(void* x)
{
    return x && kiv::objects::live_object_contains(x) && !object_isnogood(x);
}

// A target that is no live object any more (or never was one) is not called.
bool target_callable(void* target)
{
    return !target || is_live_object(target);
}

void schedule_free(delayed_call* d)
{
    sysmem_freeptr(d->argv);
    d->argv = nullptr;
    if (t_clock* c = d->clock) {
        d->clock = nullptr;
        freeobject(c);
    }
}

bool is_delayed_call(void* x)
{
    return s_schedule_class && kiv::objects::live_object_contains(x) && object_class(x) == s_schedule_class;
}

// Called by the scheduler's purge with its list mutex held: the clock is already off the
// list, so it is released without being unset again, and the call is freed.
long schedule_purgefree(void* argument)
{
    if (!is_delayed_call(argument))
        return 0;
    auto d = static_cast<delayed_call*>(argument);
    if (t_clock* c = d->clock) {
        d->clock = nullptr;
        kiv::sched::set_cell(c, nullptr);  // nothing left to unlink: freeing takes no list lock
        freeobject(c);
    }
    freeobject(d);
    return 1;
}

// An unnamed built-in class, never registered; its instances are tiny (no obex).
void make_schedule_class()
{
    kivclass* c = class_new("", nullptr, as_method(&schedule_free), sizeof(delayed_call), nullptr, 0);
    if (!c)
        return;
    c->tiny = 1;
    s_schedule_class = c;
    scheduler_set_purgefree_method(&schedule_purgefree);
}

void call(delayed_call* d)
{
    if (d->fn && target_callable(d->target))
        kiv::objects::call_method_gimme(d->fn, d->target, d->selector, d->argc, d->argv);
}

void schedule_exec(delayed_call* d)
{
    call(d);
    freeobject(d);
}

void schedule_execdefer(delayed_call* d)
{
    if (systhread_ismainthread())
        call(d);
    else if (d->fn && target_callable(d->target))
        defer_low(d->target, d->fn, d->selector, d->argc, d->argv);
    freeobject(d);
}

// A delayed call on a clock of the target's scheduler, owned by the target; null when
// it cannot be made.
delayed_call* make_call(void* target, method fn, symbol* s, short argc, atom* argv, bool defer_run)
{
    std::call_once(s_class_once, make_schedule_class);
    auto d = static_cast<delayed_call*>(object_alloc(s_schedule_class));
    if (!d)
        return nullptr;
    d->target = target;
    d->selector = s;
    d->fn = fn;
    d->clock = nullptr;
    if (!kiv::sched::copy_call_atoms(argc, argv, &d->argc, &d->argv)) {
        freeobject(d);
        return nullptr;
    }
    // Freeing the target purges the clock, which frees this call.
    if (is_live_object(target))
        object_obex_needsschedpurge_set(target, 1);
    method exec = defer_run ? as_method(&schedule_execdefer) : as_method(&schedule_exec);
    d->clock = clock_new_withscheduler(d, exec, scheduler_fromobject(target));
    if (!d->clock) {
        freeobject(d);
        return nullptr;
    }
    clock_setowner(d->clock, target);
    return d;
}

void* at_time(void* target, method fn, double when, symbol* s, short argc, atom* argv)
{
    delayed_call* d = make_call(target, fn, s, argc, argv, false);
    if (!d)
        return nullptr;
    double now = 0.0;
    clock_getftime(&now);
    clock_fdelay(d->clock, when > now ? when - now : 0.0);
    return d;
}

void* after_delay(void* target, method fn, t_atom_long delay, symbol* s, short argc, atom* argv, bool defer_run)
{
    delayed_call* d = make_call(target, fn, s, argc, argv, defer_run);
    if (d)
        clock_delay(d->clock, delay);
    return d;
}

void* after_fdelay(void* target, method fn, double delay, symbol* s, short argc, atom* argv, bool defer_run)
{
    delayed_call* d = make_call(target, fn, s, argc, argv, defer_run);
    if (d)
        clock_fdelay(d->clock, delay);
    return d;
}

}  // namespace

extern "C" {

KIV_EXPORT void* schedule(void* target, method fn, t_atom_long when, symbol* s, short argc, atom* argv)
{
    return at_time(target, fn, static_cast<double>(when), s, argc, argv);
}

KIV_EXPORT void* schedulef(void* target, method fn, double when, symbol* s, short argc, atom* argv)
{
    return at_time(target, fn, when, s, argc, argv);
}

KIV_EXPORT void* schedule_delay(void* target, method fn, t_atom_long delay, symbol* s, short argc,
                                atom* argv)
{
    return after_delay(target, fn, delay, s, argc, argv, false);
}

KIV_EXPORT void* schedule_fdelay(void* target, method fn, double delay, symbol* s, short argc,
                                 atom* argv)
{
    return after_fdelay(target, fn, delay, s, argc, argv, false);
}

KIV_EXPORT void* schedule_defer(void* target, method fn, t_atom_long delay, symbol* s, short argc,
                                atom* argv)
{
    return after_delay(target, fn, delay, s, argc, argv, true);
}

KIV_EXPORT void* schedule_fdefer(void* target, method fn, double delay, symbol* s, short argc,
                                 atom* argv)
{
    return after_fdelay(target, fn, delay, s, argc, argv, true);
}

}  // extern "C"
