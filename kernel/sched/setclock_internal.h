// Kernel-internal parts of setclock objects: the record and what the message handlers,
// the tick and the client operations share.
#pragma once

#include "kiv/schedule.h"

enum setclock_mode : long {
    SETCLOCK_NONE = 0,
    SETCLOCK_PASS = 1,
    SETCLOCK_ADD = 2,
    SETCLOCK_EXT = 4,
    SETCLOCK_INTERP = 5,
    SETCLOCK_MUL = 6,
    SETCLOCK_SMPTE = 7
};

struct _setclock {
    object ob;
    t_clock* clock;    // own clock, running setclock_tick; none for a follower
    t_clock* clients;  // client clocks, sorted by due time in setclock units (reported field)
    symbol* name;      // its binding holds the master of that name
    long mode;
    double time;
    double last_real;
    double multiplier;
    double interval;
    double increment;
    double accum;  // interpolation accumulator, in 1/1024 units
    double latest_input;
    double base_time;
    t_setclock* chain;   // the setclock whose client list runs this one's own clock
    t_setclock* next;    // process-wide list, newest first
    t_setclock* master;  // the setclock this one follows; null for a master
    symbol* mode_symbol;
    void* outlet;
};

namespace kiv::sched {

// The setclock that messages act on: the master of a follower, else x itself.
t_setclock* setclock_target(t_setclock* x);
// Whether p is a live setclock object.
bool is_setclock(void* p);
// The scheduler's time, as setclocks read it.
double setclock_scheduler_time();
// The time the setclock's mode gives: its own in modes pass, add and mul; 0 in ext and
// smpte; else the scheduler's.
double setclock_mode_time(const t_setclock* x);
// Unsets c when set and puts it in x's client list at `due`, after clients due no later.
void setclock_insert_client(t_setclock* x, t_clock* c, double due);
// Runs (in order, each at its own due time) every client due at or before `limit`.
void setclock_run_due(t_setclock* x, double limit);
// Sets the own clock again after `delay`: on the chained setclock's time when chained,
// else on the scheduler.
void setclock_restart(t_setclock* x, double delay);
// Clears every client's cell and empties the client list.
void setclock_drop_clients(t_setclock* x);

}  // namespace kiv::sched
