/* System time: the millisecond counter, calendar time and local calendar fields. */
#ifndef KIV_SYSTIME_H
#define KIV_SYSTIME_H

#include "kiv/types.h"

KIV_BEGIN_C

/* Local calendar date and time. */
typedef struct _datetime {
    t_int32 year;        /* four digits */
    t_int32 month;       /* 1 to 12 */
    t_int32 day;         /* day of the month, 1 to 31 */
    t_int32 hour;        /* 0 to 23 */
    t_int32 minute;
    t_int32 second;
    t_int32 millisecond;
} t_datetime;

/* Milliseconds since the system started; wraps after about 49.7 days. */
KIV_EXPORT t_uint32 systime_ms(void);
/* Sixtieths of a second since the system started. */
KIV_EXPORT t_uint32 systime_ticks(void);
/* Milliseconds since 1970-01-01 00:00 UTC. */
KIV_EXPORT int64_t systime_datetime_milliseconds(void);
/* Fills the current local date and time. */
KIV_EXPORT void systime_datetime(t_datetime* dt);
/* Whole seconds since 1904-01-01 00:00 UTC. */
KIV_EXPORT int64_t systime_seconds(void);
/* Local calendar fields of an instant given in seconds since 1904. */
KIV_EXPORT void systime_secondstodate(int64_t seconds, t_datetime* dt);
/* Seconds since 1904 of local calendar fields. */
KIV_EXPORT int64_t systime_datetoseconds(const t_datetime* dt);

/* Milliseconds since 1970 of local calendar fields; out-of-range fields are normalised. */
int64_t systime_datetime_to_jucetime(const t_datetime* dt);
/* Milliseconds since 1970 of 00:00:00.000 local time on the local day of an instant. */
int64_t systime_jucetime_floor_days(int64_t millis);
/* Current seconds since 1904 shifted by the local offset (taken at the start of 2012). */
int64_t systime_seconds_local(void);
int64_t systime_seconds_to_localseconds(int64_t seconds);
int64_t systime_localseconds_to_seconds(int64_t local_seconds);

KIV_END_C

#endif
