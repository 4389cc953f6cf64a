// What a time value hears: tempo changes of its timebase, signature changes and scheduler
// resumes; and the owner attributes it keeps up to date.
#include "kiv/attr.h"
#include "kiv/itmtime.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "time/itm_internal.h"
#include "time/time_value_internal.h"

namespace kiv::time {

namespace {

// Null and freed objects are ruled out before the class name is read, so a stale pointer ends in
// false.
bool is_time_value(void* p)
{
    static symbol* s_time = gensym("time");
    return p && !object_isnogood(p) && object_classname(p) == s_time;
}

// An attribute that is null or no longer good yields null, which cannot equal the tempo symbol
// compared in timevalue_notify.
symbol* attribute_name(void* attr)
{
    return attr && !object_isnogood(attr) ? static_cast<symbol*>(object_method(attr, gensym("getname"))) : nullptr;
}

// The global timebase is not attached to, yet listening is still set, so time_listen does not come
// here again and timevalue_move knows to carry the listening over.
void listen_to(t_timevalue* v, t_itm* x)
{
    if (x && x != itm_getglobal())
        object_attach_byptr(v, x);
    v->listening = 1;
}

void stop_listening(t_timevalue* v, t_itm* x)
{
    if (x && x != itm_getglobal())
        object_detach_byptr(v, x);
    v->listening = 0;
}

}  // namespace

// Ticks given as bars and beats depend on the signature: at 480 ticks a beat, two bars are 3840
// ticks in 4/4 but 2880 in 3/4. Other sources do not change.
void timevalue_update_timesignature(void* value)
{
    if (!is_time_value(value))
        return;
    auto v = static_cast<t_timevalue*>(value);
    t_itm* x = timebase_of(v);
    if (!x || !(v->flags & TIME_FLAGS_BBUSOURCE))
        return;
    const bool position = (v->flags & TIME_FLAGS_POSITION) != 0;
    const double ticks = ticks_of_bbu(v, x);
    // A position already passed stays where it was.
    if (position && ticks < itm_getticks(x))
        return;
    v->ticks = ticks;
    v->ms = itm_tickstoms(x, ticks);
    schedule_if_permanent(v);
}

void timevalue_notify(t_timevalue* v, symbol*, symbol* msg, void* sender, void* data)
{
    static symbol* s_modified = gensym("attr_modified");
    static symbol* s_timesig = gensym("timesigchanged");
    static symbol* s_resumed = gensym("schedresumed");
    static symbol* s_tempo = gensym("tempo");
    static symbol* s_itm = gensym("itm");
    if (msg == s_modified) {
        // The same ticks last a different number of milliseconds after a tempo change, so the
        // owner's attribute is written afresh.
        if (v->listened && sender && !object_isnogood(sender) && object_classname(sender) == s_itm &&
            attribute_name(data) == s_tempo)
            object_attr_setfloat(v->owner, v->listened, time_getms(v));
    } else if (msg == s_timesig) {
        timevalue_update_timesignature(v);
    } else if (msg == s_resumed) {
        // While pending is set, time_schedule_limit returns at once, so a stale mark would block
        // later limited runs.
        v->pending = 0;
    }
}

// The clock is unset first so that nothing fires on the old timebase. The listening flag is tested
// before stop_listening clears it, and the owner is told last, when the value already hears the
// new timebase.
void timevalue_move(t_timevalue* v, t_itm* from, t_itm* to)
{
    if (v->tbclock)
        itmclock_unset(v->tbclock);
    v->pending = 0;
    if (v->listening) {
        stop_listening(v, from);
        listen_to(v, to);
    }
    object_method(v->owner, gensym("reschedule"), v);
}

}  // namespace kiv::time

using namespace kiv::time;

extern "C" {

// A later call may change the attribute name without attaching twice, and the attribute gets its
// current value at once.
KIV_EXPORT void time_listen(t_timevalue* v, symbol* attrname)
{
    t_itm* x = v ? timebase_of(v) : nullptr;
    if (!attrname || !x)
        return;
    v->listened = attrname;
    if (!v->listening)
        listen_to(v, x);
    object_attr_setfloat(v->owner, attrname, time_getms(v));
}

KIV_EXPORT void time_enable_attributes(t_timevalue* v)
{
    if (!v)
        return;
    const t_atom_long disabled = is_fixed(v) ? 1 : 0;
    object_attr_setdisabled(v->owner, gensym("quantize"), disabled);
    object_attr_setdisabled(v->owner, gensym("transport"), disabled);
}

}  // extern "C"
