// Timebase clocks: making, installing in the timebase's lists, and unsetting.
#include <initializer_list>

#include "kiv/class.h"
#include "kiv/hashtab.h"
#include "kiv/sysmem.h"
#include "kiv/symbol.h"
#include "classes/method_call.h"
#include "time/itm_internal.h"
#include "time/itm_seams.h"

namespace kiv::time {

namespace {

// Makes clocks and keeps them in a timebase's lists in ascending time. One-shot clocks go to the
// regular list; permanent ones go to the permanent list or to an event list found by name. A
// clock's timebase field doubles as its installed mark: null means it sits in no list, and removal
// relies on it together with the eventlist field to find the right list. clock_class_init must
// have run before itmclock_new can return a clock.
kivclass* s_clock_class = nullptr;

// Sorted insertion before the first clock that is later: equal times keep installation order.
t_atom_long earlier(void* a, void* b)
{
    return static_cast<t_itmclock*>(a)->time < static_cast<t_itmclock*>(b)->time;
}

// Sorted insertion; clocks set in time order (the common case) are appended at once.
void insert_in_order(t_linklist* list, t_itmclock* c)
{
    void* last = nullptr;
    // With times 10 and 20 in the list, a new 20 is not earlier than the last and is appended,
    // while a 15 takes the sorted path.
    if (linklist_getsize(list) == 0 ||
        (linklist_last(list, &last) == 0 && last && !earlier(c, last)))
        linklist_append(list, c);
    else
        linklist_insert_sorted(list, c, &earlier);
}

// Search test for first_from. Equality counts as a match: for ticks 20 and times 10, 20, 30 the
// clock at 20 is found.
t_atom_long not_before(void* item, void* ticks)
{
    return !(static_cast<t_itmclock*>(item)->time < *static_cast<double*>(ticks));
}

// The list a permanent clock of this timebase sits in.
t_linklist* permanent_home(t_itm* x, const t_itmclock* c)
{
    // Looks up without creating, so asking where a clock sits cannot add an empty event list.
    if (c->eventlist)
        if (t_linklist* named = eventlist_named(x, c->eventlist, false))
            return named;
    return x->permanent;
}

void install_permanent(t_itmclock* c, t_itm* x, symbol* name)
{
    // Unsetting clears c->timebase, so the removal below is then skipped.
    if (c->timebase && c->timebase != x)
        itmclock_unset(c);
    // Must come before c->eventlist is overwritten, because permanent_home uses the old name to
    // find the list the clock is still in. It also keeps the clock from being listed twice.
    if (c->timebase == x)
        linklist_chuckobject(permanent_home(x, c), c);
    t_linklist* target = name ? eventlist_named(x, name, true) : x->permanent;
    // The clock has already left its former list, so it has to be marked as not installed.
    if (!target) {
        c->timebase = nullptr;
        return;
    }
    insert_in_order(target, c);
    c->eventlist = name;
    c->timebase = x;
    // The next clock at or after the current position may be a different one from c; when all of
    // them lie earlier, nothing is poked.
    if (t_itmclock* next = first_from(target, itm_getticks(x)))
        poke_permanent(x, next);
}

void install_oneshot(t_itmclock* c, t_itm* x)
{
    // The former timebase may be a different one, so the clock is taken out of that one's list,
    // not x's.
    if (c->timebase)
        linklist_chuckobject(c->timebase->regular, c);
    insert_in_order(x->regular, c);
    c->installed_running = source_state(x) > 0 ? 1 : 0;
    c->timebase = x;
    // Index 0 holds the earliest time, which may belong to another clock than the one just added.
    itm_poke(x, static_cast<t_itmclock*>(linklist_getindex(x->regular, 0))->time);
}

}  // namespace

// Clears the installed mark without freeing the clock, so a later itmclock_unset by its owner
// returns early and does not touch the old list.
t_atom_long forget_clock(void* item, void*)
{
    static_cast<t_itmclock*>(item)->timebase = nullptr;
    return 0;
}

t_itmclock* first_from(t_linklist* list, double ticks)
{
    void* found = nullptr;
    linklist_findfirst(list, &found, &not_before, &ticks);
    return static_cast<t_itmclock*>(found);
}

t_linklist* clocklist_new()
{
    t_linklist* list = linklist_new_locktype(LINKLIST_LOCK_NONE);
    if (list)
        linklist_flags(list, LINKLIST_FLAG_REFERENCE);
    return list;
}

t_linklist* eventlist_named(t_itm* x, symbol* name, bool create)
{
    void* found = nullptr;
    if (!x->eventlists || !name)
        return nullptr;
    if (hashtab_lookup(x->eventlists, name, &found) == 0 && found)
        return static_cast<t_linklist*>(found);
    if (!create)
        return nullptr;
    t_linklist* list = clocklist_new();
    // A list that could not be stored is freed, so callers are not handed one that a later lookup
    // would miss.
    if (list && hashtab_store(x->eventlists, name, list) != 0) {
        freeobject(list);
        return nullptr;
    }
    return list;
}

void release_clocks(t_itm* x)
{
    for (t_linklist* list : {x->regular, x->permanent})
        if (list)
            linklist_funall(list, &forget_clock, nullptr);
    if (!x->eventlists)
        return;
    t_atom_long count = 0;
    symbol** names = nullptr;
    if (hashtab_getkeys(x->eventlists, &count, &names) != 0)
        return;
    for (t_atom_long i = 0; i < count; ++i)
        if (t_linklist* list = eventlist_named(x, names[i], false))
            linklist_funall(list, &forget_clock, nullptr);
    // The key array from hashtab_getkeys belongs to the caller; the names in it are symbols and
    // are left alone.
    sysmem_freeptr(names);
}

void clock_class_init()
{
    using kiv::objects::as_method;
    if (s_clock_class)
        return;
    // itmclock_unset serves as the class's free function, so a clock that is freed while installed
    // leaves its list first.
    kivclass* c = class_new("itmclock", nullptr, as_method(&itmclock_unset), sizeof(t_itmclock), nullptr, 0);
    if (!c)
        return;
    class_register(gensym("nobox"), c);
    s_clock_class = c;
}

}  // namespace kiv::time

using namespace kiv::time;

extern "C" {

KIV_EXPORT t_itmclock* itmclock_new(void* owner, void* argument, t_itmclock_task task, method second,
                                    t_atom_long permanent)
{
    if (!s_clock_class)
        return nullptr;
    auto c = static_cast<t_itmclock*>(object_alloc(s_clock_class));
    if (!c)
        return nullptr;
    c->owner = owner;
    c->argument = argument;
    c->task = task;
    c->second = second;
    c->permanent = permanent;
    return c;
}

KIV_EXPORT void itmclock_install(t_itmclock* c, t_itm* x, symbol* eventlist)
{
    if (!c || !x || !x->regular || !x->permanent)
        return;
    // The permanent flag given to itmclock_new picks the path. One-shot clocks ignore the event
    // list name, and a null or empty name means the permanent list.
    if (c->permanent)
        install_permanent(c, x, eventlist && eventlist->name[0] ? eventlist : nullptr);
    else
        install_oneshot(c, x);
}

KIV_EXPORT void itmclock_set(t_itmclock* c, t_itm* x, symbol* eventlist, double ticks)
{
    if (!c || !x)
        return;
    c->time = ticks;
    itmclock_install(c, x, eventlist);
}

KIV_EXPORT void itmclock_delay(t_itmclock* c, t_itm* x, symbol* eventlist, t_atom_long quantum, double delay)
{
    if (!c || !x)
        return;
    c->quantum = quantum;
    // Turns the delay into an absolute position: at 960 ticks a delay of 480 sets the time to
    // 1440.
    c->time = itm_getticks(x) + delay;
    itmclock_install(c, x, eventlist);
}

// Does nothing for a clock that is not installed, so repeated calls have no further effect.
KIV_EXPORT void itmclock_unset(t_itmclock* c)
{
    if (!c || !c->timebase)
        return;
    t_itm* x = c->timebase;
    linklist_chuckobject(c->permanent ? permanent_home(x, c) : x->regular, c);
    c->timebase = nullptr;
}

}  // extern "C"
