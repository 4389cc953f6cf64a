/* The kernel's millisecond clock on the monotonic host clock, and real-time thread
   scheduling. */
#ifndef KIV_SYSTIMER_H
#define KIV_SYSTIMER_H

#include "kiv/types.h"

KIV_BEGIN_C

/* Milliseconds since the timer's origin (fixed by the first reading or time set). */
double systimer_gettime(void);
double mactimer_gettime(void);
/* Moves the origin so that the reading is now `ms`; systimer_settime also stores it
   as g_timer_current_time. */
void systimer_settime(double ms);
void mactimer_settime(double ms);

/* Latest reading, written by the timer thread and by every time set. */
extern double g_timer_current_time;

/* Starts the timer thread once (the argument is ignored); later calls do nothing until
   systimer_stop. Publishes "systimer_notifystartiovector" on the first start. */
KIV_EXPORT void systimer_start(double ignored);
/* Stops the timer thread and returns once it has left its loop. */
KIV_EXPORT void systimer_stop(void);
void mactimer_start(void);
void mactimer_stop(void);
/* Wakes the timer thread so it recomputes its wait; nothing before it exists. */
KIV_EXPORT void systimer_signal(void);
void mactimer_signal(void);
/* Polls the scheduler from the timer thread (sched_poll(0)). */
void systimer_pollaction(void);
/* Interval := max(ms, g_timer_minincrement); returns ms. */
KIV_EXPORT double systimer_setinterval(double ms);

/* Interval in ms, never below the minimum increment; kept for preferences and queries. */
extern double g_timer_increment;
extern double g_timer_minincrement;

/* ms x 1,000,000, as an unsigned 64-bit count. */
t_atom_ulong milliseconds_to_nanoseconds(double ms);
/* Real-time scheduling for the calling thread (values in nanoseconds); 0, or -1 after
   writing "set_realtime() failed.\n" to standard output. */
long mach_set_realtime(t_atom_ulong period, t_atom_ulong computation, t_atom_ulong constraint);
/* Does nothing. */
void mach_dump_realtime_constraints(const char* label);

KIV_END_C

#endif
