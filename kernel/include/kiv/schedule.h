/* Delayed calls (an object's method with a copy of its arguments, at a time or after a
   delay), schedule queues (values handed from any thread to a callback at the next poll),
   and setclock objects (named clock sources driven by messages). */
#ifndef KIV_SCHEDULE_H
#define KIV_SCHEDULE_H

#include "kiv/sched.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* ---- delayed calls: fn(target, selector, argc, argv) on the target's scheduler ---- */

/* At an absolute time in ms (a past time runs at the next poll); returns the call. */
KIV_EXPORT void* schedule(void* target, method fn, t_atom_long when, symbol* s, short argc, atom* argv);
KIV_EXPORT void* schedulef(void* target, method fn, double when, symbol* s, short argc, atom* argv);
/* After a delay in ms (an integer delay below 1 counts as 0). */
KIV_EXPORT void* schedule_delay(void* target, method fn, t_atom_long delay, symbol* s, short argc,
                                atom* argv);
KIV_EXPORT void* schedule_fdelay(void* target, method fn, double delay, symbol* s, short argc,
                                 atom* argv);
/* After a delay, then on the main thread (at once when the clock runs there). */
KIV_EXPORT void* schedule_defer(void* target, method fn, t_atom_long delay, symbol* s, short argc,
                                atom* argv);
KIV_EXPORT void* schedule_fdefer(void* target, method fn, double delay, symbol* s, short argc,
                                 atom* argv);

/* ---- schedule queues ---- */

typedef struct _schedule_queue t_schedule_queue;
typedef void (*t_schedule_queue_fn)(void* owner, void* value);

/* A queue of 32 values whose clock hands them to callback(owner, value). */
KIV_EXPORT t_schedule_queue* schedule_queue_new(void* owner, t_schedule_queue_fn callback);
/* Adds a value (one producer thread at a time); -1 when full, the value not kept; else 0. */
KIV_EXPORT long schedule_queue(t_schedule_queue* q, void* value);
/* The clock callback: hands at most 32 queued values to the callback. */
void schedule_queue_exec(t_schedule_queue* q);
/* Free method (object_free): frees the clock, hands on what is left, frees the queue. */
void schedule_queue_free(t_schedule_queue* q);

/* ---- setclock ---- */

typedef struct _setclock t_setclock;

/* Sets the clock on the setclock's time (null: the scheduler's clock_fdelay). */
KIV_EXPORT void setclock_delay(t_setclock* x, t_clock* c, t_atom_long delay);
KIV_EXPORT void setclock_fdelay(t_setclock* x, t_clock* c, double delay);
KIV_EXPORT void setclock_unset(t_setclock* x, t_clock* c);
/* The setclock's time (modes pass, add, mul), 0 (ext, smpte), else the scheduler time. */
KIV_EXPORT t_atom_long setclock_gettime(t_setclock* x);
KIV_EXPORT double setclock_getftime(t_setclock* x, double* time);
KIV_EXPORT double setclock_fgettime(t_setclock* x);

/* Constructor (the "#N" maker's "setclock"): name, [mode symbol], [multiplier]. */
void* setclock_new(symbol* s, long argc, atom* argv);
void setclock_free(t_setclock* x);
/* Message handlers. */
void setclock_int(t_setclock* x, t_atom_long n);
void setclock_float(t_setclock* x, double f);
void setclock_ft1(t_setclock* x, double n);
void setclock_set(t_setclock* x, t_atom_long n);
void setclock_bang(t_setclock* x);
void setclock_clock(t_setclock* x, symbol* name);
void setclock_reset(t_setclock* x, double n);
void setclock_print(t_setclock* x);
void setclock_assist(t_setclock* x, void* box, long msg, long arg, char* dst);
/* The own clock's callback. */
void setclock_tick(t_setclock* x);

KIV_END_C

#endif
