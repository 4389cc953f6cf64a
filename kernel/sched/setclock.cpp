// Setclock objects: the class, making and freeing, the names they are bound to, and the
// hand-over of a name from a freed master to its first follower.
#include <cstring>

#include "kiv/atom.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "classes/legacy_class.h"
#include "kiv/inlet.h"
#include "kiv/outlet.h"
#include "classes/method_call.h"
#include "objects/object_live.h"
#include "sched/setclock_internal.h"

namespace {

using kiv::objects::as_method;
using namespace kiv::sched;

messlist* s_setclock_messlist = nullptr;  // the class location
// Followers and chained setclocks are found by walking this list. It is read and changed without a
// lock, so making and freeing must not overlap.
t_setclock* s_setclock_list = nullptr;    // every setclock, newest first

constexpr double kStartInterval = 5.0;

void c_setclock(long)
{
    c_new(gensym("setclock"), as_method(&setclock_free), sizeof(t_setclock), 0, 0);
    addmess(as_method(&setclock_int), "int", atomtype_long, 0);
    addmess(as_method(&setclock_ft1), "ft1", atomtype_float, 0);
    addmess(as_method(&setclock_set), "set", atomtype_long, 0);
    addmess(as_method(&setclock_delay), "delay", atomtype_cant, 0);
    addmess(as_method(&setclock_fdelay), "fdelay", atomtype_cant, 0);
    addmess(as_method(&setclock_bang), "bang", 0);
    addmess(as_method(&setclock_float), "float", atomtype_float, 0);
    addmess(as_method(&setclock_clock), "clock", atomtype_symbol_or_empty, 0);
    addmess(as_method(&setclock_unset), "unset", atomtype_cant, 0);
    addmess(as_method(&setclock_print), "dblclick", atomtype_cant, 0);
    addmess(as_method(&setclock_reset), "reset", atomtype_float_or_zero, 0);
    addmess(as_method(&setclock_assist), "assist", atomtype_cant, 0);
}

// Names must match exactly, including case. An unknown name gives SETCLOCK_NONE, which
// setclock_setup reports.
long mode_of(symbol* s)
{
    struct Named {
        const char* name;
        long mode;
    };
    static const Named kModes[] = {{"", SETCLOCK_PASS},    {"pass", SETCLOCK_PASS}, {"add", SETCLOCK_ADD},
                                   {"ext", SETCLOCK_EXT},  {"interp", SETCLOCK_INTERP},
                                   {"mul", SETCLOCK_MUL},  {"smpte", SETCLOCK_SMPTE}};
    for (const Named& m : kModes) {
        if (std::strcmp(s->name, m.name) == 0)
            return m.mode;
    }
    return SETCLOCK_NONE;
}

// A master's set-up: own clock, the name's binding, the mode and its start.
void setclock_setup(t_setclock* x)
{
    // Runs for a new master and for a promoted follower. Neither has a clock yet, so clock_new
    // overwrites nothing.
    x->master = nullptr;
    x->clock = clock_new(x, as_method(&setclock_tick));
    x->name->binding = x;
    x->mode = mode_of(x->mode_symbol);
    // The object survives an unknown mode: it keeps the name but its clock is never started here.
    if (x->mode == SETCLOCK_NONE)
        object_error(&x->ob, "setclock: no mode %s", x->mode_symbol->name);
    switch (x->mode) {
    case SETCLOCK_EXT:
    case SETCLOCK_SMPTE:
        x->time = x->last_real = 0.0;
        break;
    case SETCLOCK_MUL:
        x->time = x->last_real = setclock_scheduler_time();
        if (x->multiplier == 0.0)
            x->multiplier = 1.0;
        // The default interval of 5 with a multiplier of 2 gives an increment of 2.5. The check
        // above keeps a multiplier of 0 out of the division.
        x->increment = x->interval / x->multiplier;
        x->accum = 0.0;
        break;
    default:
        break;
    }
    // Only these modes start ticking at set-up; the first tick is due at once.
    if (x->mode == SETCLOCK_EXT || x->mode == SETCLOCK_MUL || x->mode == SETCLOCK_SMPTE)
        clock_fdelay(x->clock, 0.0);
}

void list_remove(t_setclock* x)
{
    // p points at the link itself, so the head is removed like any other entry. An x that is not
    // in the list changes nothing.
    for (t_setclock** p = &s_setclock_list; *p; p = &(*p)->next) {
        if (*p == x) {
            *p = x->next;
            x->next = nullptr;
            return;
        }
    }
}

// The first follower of x (in list order) becomes the master; the others follow it.
// True when there was one.
bool promote_follower(t_setclock* x)
{
    // The list is newest first, so the newest follower inherits. If A is master and B, then C
    // follow it, C becomes master and B follows C. The heir is set up from its own mode symbol and
    // multiplier, not from x's.
    t_setclock* heir = nullptr;
    for (t_setclock* f = s_setclock_list; f; f = f->next) {
        if (f == x || f->master != x)
            continue;
        if (!heir) {
            heir = f;
            setclock_setup(f);
        } else {
            f->master = heir;
        }
    }
    return heir != nullptr;
}

// Setclocks chained to x lose their chain (their own clocks were in x's client list) and
// go on ticking on the scheduler.
void unchain_from(t_setclock* x)
{
    for (t_setclock* f = s_setclock_list; f; f = f->next) {
        if (f == x || f->chain != x)
            continue;
        f->chain = nullptr;
        // Followers have no clock and are skipped, and the modes pass and add do not need ticks.
        if (f->clock && f->mode != SETCLOCK_NONE && f->mode != SETCLOCK_PASS && f->mode != SETCLOCK_ADD)
            clock_fdelay(f->clock, 0.0);
    }
}

}  // namespace

namespace kiv::sched {

t_setclock* setclock_target(t_setclock* x)
{
    // One step is enough: setclock_setup clears a master's own master field, and promotion points
    // the remaining followers straight at the heir.
    return x->master ? x->master : x;
}

bool is_setclock(void* p)
{
    // A binding can hold something other than an object, such as the function addresses sched_init
    // binds, so p must be found among the live objects before its message_list is read.
    return p && s_setclock_messlist && kiv::objects::live_object_contains(p) && !object_isnogood(p) &&
           static_cast<object*>(p)->message_list == s_setclock_messlist + 1;
}

double setclock_scheduler_time()
{
    return clock_returntime();
}

}  // namespace kiv::sched

extern "C" {

// Takes a name, then optionally a mode and a multiplier. Without a leading symbol no object is
// made.
void* setclock_new(symbol*, long argc, atom* argv)
{
    if (argc < 1 || !argv || argv[0].a_type != atomtype_symbol) {
        error("setclock: bad arguments");
        return nullptr;
    }
    auto x = static_cast<t_setclock*>(box_obj_new(&s_setclock_messlist, c_setclock));
    if (!x)
        return nullptr;
    floatin(x, 1);
    x->outlet = floatout(x);
    x->clock = nullptr;
    x->clients = nullptr;
    x->name = argv[0].a_w.w_sym;
    x->mode = SETCLOCK_NONE;
    x->time = x->last_real = x->increment = x->accum = x->latest_input = x->base_time = 0.0;
    x->interval = kStartInterval;
    x->mode_symbol = (argc > 1 && argv[1].a_type == atomtype_symbol) ? argv[1].a_w.w_sym : gensym("");
    x->multiplier = 1.0;
    if (argc > 2 && (argv[2].a_type == atomtype_long || argv[2].a_type == atomtype_float)) {
        const double m = atom_getfloat(&argv[2]);
        x->multiplier = m == 0.0 ? 1.0 : m;
    }
    x->chain = nullptr;
    x->master = nullptr;

    // A free name makes x the master. A name held by a setclock makes x a follower, without a
    // clock and with mode NONE; its mode symbol is kept for a later promotion. A name held by
    // anything else is reported, and x stays neither master nor follower.
    void* bound = x->name->binding;
    if (is_setclock(bound))
        x->master = static_cast<t_setclock*>(bound);
    else if (bound)
        object_error(&x->ob, "%s in use", x->name->name);
    else
        setclock_setup(x);

    x->next = s_setclock_list;
    s_setclock_list = x;
    return x;
}

void setclock_free(t_setclock* x)
{
    // Clients and the own clock go first, while x is still intact. x stays in the list until the
    // end, which is why the walks below skip it.
    setclock_drop_clients(x);
    if (t_clock* own = x->clock) {
        x->clock = nullptr;
        freeobject(own);  // unsets it, from the chained setclock's list too
    }
    unchain_from(x);
    // A setclock that was refused its name must not clear another object's binding, so the binding
    // is emptied only if x holds it and no follower took it over.
    const bool was_master = !x->master && x->name && x->name->binding == x;
    if (!promote_follower(x) && was_master)
        x->name->binding = nullptr;
    list_remove(x);
    x->outlet = nullptr;  // freed with the object's other outlets
}

}  // extern "C"
