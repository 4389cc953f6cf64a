// The "dataclock" and "dataqelem" classes.
#include "tick/data_timers.h"

#include "classes/method_call.h"
#include "kiv/class.h"
#include "kiv/qelem.h"
#include "kiv/sched.h"
#include "kiv/systhread.h"
#include "param/param_internal.h"

namespace kiv::params {

namespace {

using kiv::objects::as_method;

// One layout serves both classes: a dataclock uses clock, a dataqelem uses qelem, and the other
// pointer stays null. The object header must come first, because callers hold an object pointer
// that is cast back to this type.
struct t_datatimer {
    object ob;
    void* user;
    t_handover_fn fn;
    HandOver record;
    t_clock* clock;
    t_qelem* qelem;
};

kivclass* s_clock_class = nullptr;
kivclass* s_qelem_class = nullptr;

// Passes on the record as it stands at firing time. There is one slot per timer, so a record set
// before the firing replaces the earlier one.
void fire(t_datatimer* x)
{
    x->fn(x->user, x->record);
}

void timer_free(t_datatimer* x)
{
    if (x->clock) {
        // Clocks fire inside their scheduler's timer critical region: one firing on the
        // scheduler's thread finishes before the clock goes, and none fires after.
        t_critical region = scheduler_get_timer_critical(x->clock->scheduler);
        // The region was copied into a local because the clock it came from is gone by the time it
        // is left.
        critical_enter(region);
        object_free(x->clock);
        x->clock = nullptr;
        critical_exit(region);
    }
    if (x->qelem)
        qelem_free(x->qelem);
}

t_datatimer* alloc_timer(kivclass* c, void* user, t_handover_fn fn)
{
    // The class is null until data_timers_initclasses has run, so both constructors return null
    // before that.
    auto* x = c ? static_cast<t_datatimer*>(object_alloc(c)) : nullptr;
    if (x) {
        x->user = user;
        x->fn = fn;
    }
    return x;
}

kivclass* make_class(const char* name)
{
    kivclass* c = class_new(name, nullptr, as_method(&timer_free), sizeof(t_datatimer), nullptr, 0);
    class_register(param_syms().nobox, c);
    return c;
}

}  // namespace

void data_timers_initclasses()
{
    s_clock_class = make_class("dataclock");
    s_qelem_class = make_class("dataqelem");
}

object* dataclock_new(void* user, t_handover_fn fn, t_scheduler* s)
{
    t_datatimer* x = alloc_timer(s_clock_class, user, fn);
    if (!x)
        return nullptr;
    x->clock = clock_new_withscheduler(x, as_method(&fire), s ? s : scheduler_get());
    return &x->ob;
}

void dataclock_fdelay(object* clock, HandOver record, double delay)
{
    auto* x = reinterpret_cast<t_datatimer*>(clock);
    // The record is stored before the clock is armed, so that the firing cannot pick up the
    // previous one.
    x->record = record;
    clock_fdelay(x->clock, delay);
}

void dataclock_unset(object* clock)
{
    clock_unset(reinterpret_cast<t_datatimer*>(clock)->clock);
}

object* dataqelem_new(void* user, t_handover_fn fn)
{
    t_datatimer* x = alloc_timer(s_qelem_class, user, fn);
    if (!x)
        return nullptr;
    x->qelem = qelem_new(x, reinterpret_cast<t_qelem_fn>(&fire));
    return &x->ob;
}

void dataqelem_set(object* q, HandOver record)
{
    auto* x = reinterpret_cast<t_datatimer*>(q);
    // As with the clock, the record must be in place before the element is queued.
    x->record = record;
    qelem_set(x->qelem);
}

}  // namespace kiv::params
