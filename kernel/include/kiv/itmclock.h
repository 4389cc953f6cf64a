/* Timebase clocks: callbacks scheduled at a tick position of a timebase rather than at a
   millisecond time. A timebase keeps one-shot clocks in its regular list (removed when they
   fire) and permanent clocks in its permanent list (they fire each time the transport passes
   their position). Whatever the number of pending clocks, the timebase holds only two
   scheduler clocks, armed for the earliest of each kind. Clocks are installed, unset and run
   on the timebase's scheduler thread only. */
#ifndef KIV_ITMCLOCK_H
#define KIV_ITMCLOCK_H

#include "kiv/itm.h"

KIV_BEGIN_C

/* Called as task(owner, 0, argument). */
typedef void (*t_itmclock_task)(void* owner, void* unused, void* argument);

/* A timebase clock (class "itmclock"). */
typedef struct _itmclock {
    struct object ob;
    double time;                /* ticks */
    t_itmclock_task task;
    method second;              /* stored, never called */
    void* owner;
    t_atom_long permanent;
    t_atom_long quantum;        /* ticks; a seek moves a pending one-shot clock onto this grid */
    symbol* eventlist;          /* permanent clocks: the event list holding it; null: the permanent list */
    t_itm* timebase;            /* null when not installed */
    void* argument;
    t_atom_long installed_running;
} t_itmclock;

/* Null when allocation fails or the classes are not made (itm_initclass). */
KIV_EXPORT t_itmclock* itmclock_new(void* owner, void* argument, t_itmclock_task task, method second,
                                    t_atom_long permanent);
/* Installs at the tick position (moving the clock off any list it is in). */
KIV_EXPORT void itmclock_set(t_itmclock* c, t_itm* x, symbol* eventlist, double ticks);
/* Installs at the current position plus delay ticks, with the given quantum. */
KIV_EXPORT void itmclock_delay(t_itmclock* c, t_itm* x, symbol* eventlist, t_atom_long quantum, double delay);
KIV_EXPORT void itmclock_unset(t_itmclock* c);
KIV_EXPORT void itmclock_install(t_itmclock* c, t_itm* x, symbol* eventlist);

/* Arms the regular scheduler clock for the tick position. */
KIV_EXPORT void itm_poke(t_itm* x, double ticks);

/* Event lists: named lists of permanent clocks. Switching to an unknown name clears the
   current list; deleting frees the list but not its clocks. *names is a new block
   (sysmem_freeptr). */
KIV_EXPORT void itm_switcheventlist(t_itm* x, symbol* name);
KIV_EXPORT void itm_deleteeventlist(t_itm* x, symbol* name);
KIV_EXPORT void itm_geteventlistnames(t_itm* x, long* count, symbol*** names);
KIV_EXPORT void itm_eventlistseek(t_itm* x);

KIV_END_C

#endif
