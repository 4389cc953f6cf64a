// Clocks: timed callbacks kept in their scheduler's list, sorted by due time.
#include <mutex>

#include "messages/send_hold.h"
#include "kiv/class.h"
#include "kiv/obex.h"
#include "kiv/qelem.h"
#include "kiv/systimer.h"
#include "objects/eventcontext_internal.h"
#include "classes/method_call.h"
#include "objects/obex_internal.h"
#include "objects/object_live.h"
#include "sched/scheduler.h"

namespace kiv::sched {

namespace {

std::once_flag g_class_once;
kivclass* g_clock_class = nullptr;

kivclass* clock_class()
{
    std::call_once(g_class_once, [] {
        kivclass* c = class_new("clock", nullptr, kiv::objects::as_method(&clock_dofree),
                                sizeof(t_clock), nullptr, 0);
        if (!c)
            return;
        c->tiny = 1;  // two-word header, no obex
        g_clock_class = c;
    });
    return g_clock_class;
}

bool is_object(void* x)
{
    return x && kiv::objects::live_object_contains(x) && !object_isnogood(x);
}

}  // namespace

namespace {

// Takes the clock out of the list its cell names and clears the cell; under the list
// mutex. A purged clock keeps its cell but is in no list: then there is nothing to unlink.
void list_unlink(t_clock* c)
{
    t_clock** head = cell_of(c);
    if (!head)
        return;
    for (t_clock** p = head; *p; p = &(*p)->next) {
        if (*p == c) {
            *p = c->next;
            break;
        }
    }
    c->next = nullptr;
    set_cell(c, nullptr);
}

// Cancels a queued main-thread run. Lock order: the list mutex (held), then the queue lock.
void cancel_mainthread_run(void* element)
{
    if (element)
        qelem_unset(static_cast<t_qelem*>(element));
}

}  // namespace

void list_unset(t_clock* c)
{
    if (!cell_of(c))
        return;
    void* element = c->mainthread_element;  // read before the cell clears
    list_unlink(c);
    cancel_mainthread_run(element);
}

void clock_insert2(t_clock* c, double requested, double offset)
{
    const double due = requested + offset;
    if (due >= kNeverDue)
        return;
    t_scheduler* r = lock_list(c->scheduler);
    if (!r)
        return;
    // Re-setting also cancels a run that a poll has already queued for the main thread.
    list_unlink(c);
    cancel_mainthread_run(c->mainthread_element);
    const double head_before = r->first ? r->first->due : 0.0;
    list_insert(r, c, due, requested);
    // The timer thread waits on the global list only (the global scheduler counts as chained).
    if (r == g_global_scheduler && r->first->due != head_before)
        systimer_signal();
    unlock_list(r);
}

double present_time(t_clock* c)
{
    if (!c->scheduler)
        return takeover_time();
    if (systhread_inaudioperform())
        return load(resolve(c->scheduler)->audio_time);
    double t = 0.0;
    scheduler_gettime_nocache(c->scheduler, &t);
    return t;
}

void clock_fire(method callback, void* argument)
{
    eventcontext_begin(EVENTCONTEXT_KIND_SCHEDULER, 0, 0, argument);
    if (callback) {
        const kiv::objects::send_hold hold;
        kiv::objects::method_as<void (*)(void*)>(callback)(argument);
    }
    eventcontext_end();
}

}  // namespace kiv::sched

using namespace kiv::sched;

extern "C" {

KIV_EXPORT t_clock* clock_new(void* argument, method callback)
{
    return clock_new_withscheduler(argument, callback, scheduler_fromobject(argument));
}

KIV_EXPORT t_clock* clock_new_withscheduler(void* argument, method callback, t_scheduler* s)
{
    kivclass* k = clock_class();
    if (!k)
        return nullptr;
    auto c = static_cast<t_clock*>(object_alloc(k));
    if (!c)
        return nullptr;
    c->argument = argument;
    c->callback = callback;
    c->scheduler = s;
    if (is_object(argument)) {
        c->owner = argument;
        // Freeing the owner purges its clocks; the flag lives in its obex.
        object_obex_enforce(argument);
        object_obex_needsschedpurge_set(argument, 1);
    }
    return c;
}

KIV_EXPORT void clock_setowner(t_clock* c, void* owner)
{
    if (c)
        c->owner = owner;
}

KIV_EXPORT void clock_set(t_clock* c, t_atom_long time)
{
    if (c)
        clock_insert2(c, static_cast<double>(time), 0.0);
}

KIV_EXPORT void clock_fset(t_clock* c, double time)
{
    if (c)
        clock_insert2(c, time, 0.0);
}

KIV_EXPORT void clock_fset2(t_clock* c, double time, double offset)
{
    if (c)
        clock_insert2(c, time, offset);
}

KIV_EXPORT void clock_delay(t_clock* c, t_atom_long delay)
{
    if (!c)
        return;
    if (delay < 1)
        delay = 0;
    clock_insert2(c, present_time(c) + static_cast<double>(delay), 0.0);
}

KIV_EXPORT void clock_fdelay(t_clock* c, double delay)
{
    if (c)
        clock_insert2(c, present_time(c) + delay, 0.0);
}

KIV_EXPORT void clock_fdelay2(t_clock* c, double delay, double offset)
{
    if (c)
        clock_insert2(c, present_time(c) + delay, offset);
}

KIV_EXPORT void clock_unset(t_clock* c)
{
    if (!c || !cell_of(c))
        return;
    t_scheduler* r = lock_list(c->scheduler);
    if (!r)
        return;
    list_unset(c);
    unlock_list(r);
}

KIV_EXPORT long clock_isset_nolock(t_clock* c)
{
    return (c && cell_of(c)) ? 1 : 0;
}

KIV_EXPORT void clock_dofree(t_clock* c)
{
    if (!c)
        return;
    clock_unset(c);
    if (void* element = c->mainthread_element) {
        c->mainthread_element = nullptr;
        qelem_free(static_cast<t_qelem*>(element));
    }
}

KIV_EXPORT void clock_doexecute(t_clock* c)
{
    if (!c)
        return;
    kiv::objects::eventcontext_replace_object(c, c->argument);
    if (c->callback)
        kiv::objects::method_as<void (*)(void*)>(c->callback)(c->argument);
}

}  // extern "C"
