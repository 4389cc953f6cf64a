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

/* ms x 1,000,000, as an unsigned 64-bit count. */
t_atom_ulong milliseconds_to_nanoseconds(double ms);
/* Real-time scheduling for the calling thread (values in nanoseconds); 0, or -1 after
   writing "set_realtime() failed.\n" to standard output. */
long mach_set_realtime(t_atom_ulong period, t_atom_ulong computation, t_atom_ulong constraint);
/* Does nothing. */
void mach_dump_realtime_constraints(const char* label);

KIV_END_C

#endif
