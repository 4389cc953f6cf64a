// The time value record, the interface object that holds an owner's values, and what the
// time-value files share.
#pragma once

#include "kiv/atomarray.h"
#include "kiv/hashtab.h"
#include "kiv/itmclock.h"
#include "kiv/sched.h"
#include "kiv/timevalue.h"

struct _timevalue {
    struct object ob;
    double ticks;
    double ms;
    double samples;
    double lookahead;         // negated "lookahead"
    symbol* unit;
    symbol* name;             // the owner's attribute
    t_atom_long flags;
    void* owner;
    t_clock* clock;           // fixed values; with TIME_FLAGS_USECLOCK only
    t_itmclock* tbclock;      // tempo-relative values; with TIME_FLAGS_USECLOCK only
    method task;
    symbol* eventlist;
    symbol* listened;         // owner attribute kept at the value in ms
    double next_limit;
    t_timevalue* quantize;    // of the last time_schedule_limit
    char defer;
    char listening;
    char pending;             // a limited run waits in a clock
    bool* alive;              // while the task runs: cleared when the value is freed
    t_atom_long bars;
    t_atom_long beats;
    t_atom_long units;
    symbol* clockname;
    void* callback_owner;
    t_atomarray* minimum;
};

namespace kiv::time {

struct TimeInterface {
    struct object ob;
    t_hashtab* table;         // attribute name -> time value (not owned)
    t_itm* timebase;          // one reference taken
};

// The owner's interface, or null.
TimeInterface* interface_of(void* owner);
// The value's timebase: its owner's transport (null when the owner has none).
t_itm* timebase_of(const t_timevalue* v);
// Whether the value is held in milliseconds.
inline bool is_fixed(const t_timevalue* v)
{
    return (v->flags & TIME_FLAGS_FIXED) != 0;
}
// Parses the atoms into the value; false (nothing changed) when refused.
bool parse_into(t_timevalue* v, long argc, atom* argv);
// The ticks of the value's bars, beats and units on the timebase, as the positive flag allows.
double ticks_of_bbu(const t_timevalue* v, t_itm* x);
// Schedules a permanent value after a change, asking "canschedule" first when the flags say so.
void schedule_if_permanent(t_timevalue* v);
// How a clock of the value calls the task: through the value (task(callback owner, defer,
// value)), or as the owner's scheduler clock (task(owner)) or timebase clock
// (task(owner, 0, value)).
enum class TaskCall { value, owner_clock, owner_timebase };
// Runs the task; false when the task freed the value, which must then not be touched.
bool call_task(t_timevalue* v, TaskCall how = TaskCall::value);
// A clock's run of the value: the task, then the next limit when a limited run waited for it.
void clock_run(t_timevalue* v, TaskCall how);
// The time-signature update of a value given in bars, beats and units (any pointer).
void timevalue_update_timesignature(void* value);
// The "notify" method of time values.
void timevalue_notify(t_timevalue* v, symbol* sender_name, symbol* msg, void* sender, void* data);
// Moves the value to another timebase (the transport attribute).
void timevalue_move(t_timevalue* v, t_itm* from, t_itm* to);
// Makes the classes "time" and "itm_interface".
void timevalue_class_init();

}  // namespace kiv::time
