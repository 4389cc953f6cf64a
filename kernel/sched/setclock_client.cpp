// The setclock client interface (clocks set on a setclock's time) and the messages that
// report on a setclock.
#include <cstring>

#include "kiv/post.h"
#include "kiv/outlet.h"
#include "objects/object_live.h"
#include "sched/setclock_internal.h"

namespace {

using namespace kiv::sched;

// The time a client reads: the setclock's own in modes pass, add and mul; 0 in ext and
// smpte; else (and with no setclock) the scheduler's.
double client_time(t_setclock* x)
{
    return x ? setclock_mode_time(setclock_target(x)) : setclock_scheduler_time();
}

const char* class_name_of(void* x)
{
    if (!x || !kiv::objects::live_object_contains(x) || object_isnogood(x))
        return "";
    return object_classname(x)->name;
}

}  // namespace

extern "C" {

KIV_EXPORT void setclock_fdelay(t_setclock* x, t_clock* c, double delay)
{
    if (!c)
        return;
    if (!x) {
        clock_fdelay(c, delay);
        return;
    }
    // Clients of a follower wait on the master, whose own clock runs them.
    x = setclock_target(x);
    setclock_insert_client(x, c, x->time + delay);
}

KIV_EXPORT void setclock_delay(t_setclock* x, t_clock* c, t_atom_long delay)
{
    setclock_fdelay(x, c, static_cast<double>(delay));
}

KIV_EXPORT void setclock_unset(t_setclock*, t_clock* c)
{
    clock_unset(c);
}

KIV_EXPORT t_atom_long setclock_gettime(t_setclock* x)
{
    return static_cast<t_atom_long>(client_time(x));
}

KIV_EXPORT double setclock_getftime(t_setclock* x, double* time)
{
    const double t = client_time(x);
    if (time)
        *time = t;
    return t;
}

KIV_EXPORT double setclock_fgettime(t_setclock* x)
{
    return client_time(x);
}

void setclock_bang(t_setclock* x)
{
    t_setclock* m = setclock_target(x);
    if (m->mode != SETCLOCK_NONE)
        outlet_float(x->outlet, m->time);
}

void setclock_print(t_setclock* x)
{
    if (!x) {
        post("system clock");
        return;
    }
    x = setclock_target(x);
    post("setclock %s at %.4f:", x->name->name, x->time);
    long position = 0;
    for (t_clock* c = x->clients; c; c = c->next) {
        post(" %ld time %.4f fun %lx owner %s", position++, c->reported,
             reinterpret_cast<unsigned long>(c->callback), class_name_of(c->argument));
    }
}

void setclock_assist(t_setclock*, void*, long msg, long arg, char* dst)
{
    enum { ASSIST_INLET = 1, ASSIST_OUTLET = 2 };
    if (!dst)
        return;
    if (msg == ASSIST_INLET)
        std::strcpy(dst, arg == 0 ? " Time Values or Adjustments" : " Time Update Interval");
    else if (msg == ASSIST_OUTLET)
        std::strcpy(dst, " Current Time of Clock (bang Message)");
}

}  // extern "C"
