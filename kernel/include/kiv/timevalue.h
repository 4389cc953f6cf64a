/* Time values: an object's attribute whose value is a time in any notation (milliseconds,
   clock time, frequency, samples, ticks, bars.beats.units, note values), with the means to
   run the object's task after that time, by a scheduler clock when the value is fixed and by
   a timebase clock when it is tempo-relative. Every time value of one owner shares the
   owner's transport (a timebase). Used on the timebase's scheduler thread only. */
#ifndef KIV_TIMEVALUE_H
#define KIV_TIMEVALUE_H

#include "kiv/itm.h"

KIV_BEGIN_C

struct kivclass;

typedef struct _timevalue t_timevalue;

/* Flags of time_new and class_time_addattr (0x40 and 0x2000 are kept by the system). */
enum {
    TIME_FLAGS_POSITION = 0x1,
    TIME_FLAGS_TICKSONLY = 0x2,
    TIME_FLAGS_FIXEDONLY = 0x4,
    TIME_FLAGS_LOOKAHEAD = 0x8,      /* class_time_addattr adds "lookahead" */
    TIME_FLAGS_USECLOCK = 0x10,      /* the value has a scheduler clock and a timebase clock */
    TIME_FLAGS_USEQUEUE = 0x20,      /* the clocks call time_tick; class_time_addattr adds "defer" */
    TIME_FLAGS_FIXED = 0x40,         /* the current unit is fixed */
    TIME_FLAGS_PERMANENT = 0x80,     /* permanent timebase clock; setting the value schedules */
    TIME_FLAGS_TRANSPORT = 0x100,    /* class_time_addattr adds "transport" */
    TIME_FLAGS_EVENTLIST = 0x200,    /* class_time_addattr adds "eventlist" */
    TIME_FLAGS_CHECKSCHEDULE = 0x400,/* the owner is asked "canschedule" before a value change schedules */
    TIME_FLAGS_NOUNITS = 0x1000,
    TIME_FLAGS_BBUSOURCE = 0x2000,   /* the value was given in bars, beats and units */
    TIME_FLAGS_POSITIVE = 0x4000,
    TIME_FLAGS_SAMPLEDEFAULT = 0x10000
};

/* task is called as task(owner) by the scheduler clock, task(owner, 0, value) by the timebase
   clock, and task(callback owner, defer, value) through time_tick. */
KIV_EXPORT t_timevalue* time_new(void* owner, symbol* attrname, method task, t_atom_long flags);
KIV_EXPORT t_timevalue* time_new_custom(void* owner, symbol* attrname, method task, t_atom_long flags,
                                        void* callback_owner);
KIV_EXPORT t_timevalue* time_getnamed(void* owner, symbol* attrname);
KIV_EXPORT t_itm* time_getitm(t_timevalue* v);
KIV_EXPORT void* time_getowner(t_timevalue* v);

KIV_EXPORT void time_setvalue(t_timevalue* v, symbol* s, long argc, atom* argv);
KIV_EXPORT void time_setticks(t_timevalue* v, double ticks);
KIV_EXPORT double time_getticks(t_timevalue* v);
KIV_EXPORT double time_getms(t_timevalue* v);
KIV_EXPORT t_atom_long time_isfixedunit(t_timevalue* v);
KIV_EXPORT void time_enable_attributes(t_timevalue* v);

/* Scheduling. A value made without TIME_FLAGS_USECLOCK has no clocks: these do nothing. */
KIV_EXPORT void time_schedule(t_timevalue* v, t_timevalue* quantize);
KIV_EXPORT void time_now(t_timevalue* v, t_timevalue* quantize);
KIV_EXPORT void time_stop(t_timevalue* v);
KIV_EXPORT void time_tick(t_timevalue* v);
/* Runs the task at most once per interval of the value. */
KIV_EXPORT void time_schedule_limit(t_timevalue* v, t_timevalue* quantize);
/* The delay in ticks that lands the value on the quantize grid. */
KIV_EXPORT double time_calcquantize(t_timevalue* v, t_itm* x, t_timevalue* quantize);
KIV_EXPORT void time_getphase(t_timevalue* v, double* phase, double* slope, double* ticks);
/* Keeps the owner's attribute equal to the value in milliseconds. */
KIV_EXPORT void time_listen(t_timevalue* v, symbol* attrname);
/* Fixed values run on the "setclock" object bound to the name (none: the scheduler). */
KIV_EXPORT void time_setclock(t_timevalue* v, symbol* name);

/* Declares the time attribute (and, by the flags, its companions) on the class. */
KIV_EXPORT void class_time_addattr(struct kivclass* c, const char* attrname, const char* label,
                                   t_atom_long flags);
/* The object that holds an owner's time values and transport (stored on it under "time"). */
KIV_EXPORT void* itm_interface_new(void* owner, symbol* name);

KIV_END_C

#endif
