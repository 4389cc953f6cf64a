/* Tempo-relative timebases: a named transport that turns a scheduler's millisecond time into a
   musical position in ticks, with a tempo, a time signature, a running state and a clock
   source. One timebase exists per name and scheduler; "internal" on the global scheduler is
   made at start-up and lasts for the whole run. A timebase is used on its scheduler's thread
   only: no lock guards it or its tables. */
#ifndef KIV_ITM_H
#define KIV_ITM_H

#include "kiv/types.h"
#include "kiv/object.h"

KIV_BEGIN_C

struct _scheduler;

typedef struct _itm t_itm;
typedef struct _itm_clocksource t_itm_clocksource;

/* The functions of a clock source; each receives the source and the asking timebase. */
typedef void (*t_itm_getticks_fn)(t_itm_clocksource* cs, t_itm* x, double* ticks);
typedef t_atom_long (*t_itm_getstate_fn)(t_itm_clocksource* cs, t_itm* x);
typedef void (*t_itm_gettempo_fn)(t_itm_clocksource* cs, t_itm* x, double* tempo);
typedef void (*t_itm_gettimesig_fn)(t_itm_clocksource* cs, t_itm* x, t_atom_long* numerator,
                                    t_atom_long* denominator);
typedef void (*t_itm_getsr_fn)(t_itm_clocksource* cs, t_itm* x, double* sr);

/* Where position, state, tempo, signature and sample rate come from (class "itm_clocksource").
   Outside code that drives a named source replaces its functions and notifies the timebases
   attached to it (see the notification records below). */
struct _itm_clocksource {
    struct object ob;
    t_itm_getticks_fn getticks;
    t_itm_getstate_fn getstate;
    symbol* name;
    void* reserved;
    t_itm_gettempo_fn gettempo;
    t_itm_gettimesig_fn gettimesig;
    t_itm_getsr_fn getsr;
};

struct _plugsync;
typedef void (*t_plugsync_update_fn)(struct _plugsync* record);

/* The host sync record (128 bytes); the global timebase's is bound to "##plugsync_host##". */
typedef struct _plugsync {
    double reserved[3];
    double position;            /* quarter notes */
    t_atom_long numerator;
    t_atom_long denominator;
    float beat_length;          /* quarter notes */
    t_atom_long beat;           /* counted from the origin, from 1 */
    t_atom_long bar;
    double units_fraction;      /* units within the beat / resolution */
    double samples_per_quarter;
    t_atom_long state;
    t_atom_long valid;          /* PLUGSYNC_VALID after an update */
    t_plugsync_update_fn update;
    t_itm* timebase;
    double tempo;
} t_plugsync;

#define PLUGSYNC_VALID 0x1E

/* Notification data from a clock source to its timebases ("notify"):
   "updatestate": any pointer, non-null starts and null stops;
   "tempo": double*; "seek": double[2] (old, new) ; "timesigchanged": t_itm_timesig*;
   "notifymult": t_itm_notifymult*. */
typedef struct _itm_timesig {
    t_atom_long numerator;
    t_atom_long denominator;
    double origin_ticks;    /* -1 with origin_bar -1: no explicit origin */
    t_atom_long origin_bar;
} t_itm_timesig;

enum {
    ITM_NOTIFYMULT_TEMPO = 0x1,
    ITM_NOTIFYMULT_STATE = 0x2,
    ITM_NOTIFYMULT_SEEK = 0x4,
    ITM_NOTIFYMULT_TIMESIG = 0x8
};

/* Applied in the order state, tempo, seek, signature. */
typedef struct _itm_notifymult {
    t_atom_long mask;
    double tempo;
    double seek_old;
    double seek_new;
    void* state;
    t_itm_timesig* timesig;
} t_itm_notifymult;

/* Set-up: the classes, the tables, the "internal" source and the global timebase. Idempotent. */
KIV_EXPORT void itm_initclass(void);

/* Finding and making */
KIV_EXPORT t_itm* itm_getglobal(void);
/* The timebase of the name on the scheduler (null: global). The empty name or "<default>" means
   the source name when one is given (and is neither of those), else "internal". Null when
   absent and create is 0. */
KIV_EXPORT t_itm* itm_getnamed(symbol* name, struct _scheduler* s, symbol* sourcename, t_atom_long create);
/* itm_getnamed with the scheduler and default source chosen for the object; always creates. */
KIV_EXPORT t_itm* itm_getfromarg(void* o, symbol* name);
KIV_EXPORT t_itm* itm_new(symbol* name, struct _scheduler* s, symbol* sourcename);
KIV_EXPORT void itm_reference(t_itm* x);
/* Dropping the last reference frees the timebase. */
KIV_EXPORT void itm_dereference(t_itm* x);

/* Queries */
KIV_EXPORT symbol* itm_getname(t_itm* x);
/* The position: inside one of this timebase's clocks its exact tick time, else the source's. */
KIV_EXPORT double itm_getticks(t_itm* x);
/* The current scheduler time in ms. */
KIV_EXPORT double itm_gettime(void);
KIV_EXPORT t_atom_long itm_getstate(t_itm* x);
/* The source's tempo; 120 when it reports 0 or less. */
KIV_EXPORT double itm_gettempo(t_itm* x);
/* The source's sample rate; 44,100 when it reports 0 or less. */
KIV_EXPORT double itm_getsr(t_itm* x);
KIV_EXPORT void itm_gettimesignature(t_itm* x, long* numerator, long* denominator);

/* Transport */
/* Stores the signature (numerator and denominator <= 0 become 1), moving the origin to the
   current position first. */
KIV_EXPORT void itm_settimesignature(t_itm* x, long numerator, long denominator);
/* Stop and start; only on the "internal" source. */
KIV_EXPORT void itm_pause(t_itm* x);
KIV_EXPORT void itm_resume(t_itm* x);
KIV_EXPORT void itm_seek(t_itm* x, double oldticks, double newticks);
/* Re-bases the position on the current scheduler time. */
KIV_EXPORT void itm_sync(t_itm* x);

/* Ticks per quarter note for positions, rates and bars (default 480); values <= 0 refused. */
KIV_EXPORT void itm_setresolution(double res);
KIV_EXPORT double itm_getresolution(void);

/* Conversions at the source's tempo and sample rate; always 480 ticks per quarter note. */
KIV_EXPORT double itm_tickstoms(t_itm* x, double ticks);
KIV_EXPORT double itm_mstoticks(t_itm* x, double ms);
KIV_EXPORT double itm_mstosamps(t_itm* x, double ms);
KIV_EXPORT double itm_sampstoms(t_itm* x, double samps);

/* Clock sources */
/* The source of the name; with create, a new one with neutral functions (ticks 0, state 0,
   tempo 127, 4/4). Null when absent and create is 0. */
KIV_EXPORT t_itm_clocksource* itm_clocksource_getnamed(symbol* name, t_atom_long create);
/* The names in the source table; *names is a new block (sysmem_freeptr). */
KIV_EXPORT void itm_getclocksources(long* count, symbol*** names);

/* Posts the timebase's clock lists. */
KIV_EXPORT void itm_dump(t_itm* x);

KIV_END_C

#endif
