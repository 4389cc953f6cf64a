/* Bars, beats and units on a timebase, and time values written as atoms: numbers with a unit,
   note values ("4n", "8nd", "16nt"), clock times ("1:30") and bars.beats.units ("2.1.240").
   Positions count bars and beats from 1, from the timebase's origin; durations count from 0.
   Millisecond conversions always use 480 ticks per quarter note; bar lengths use the current
   resolution. */
#ifndef KIV_ITMTIME_H
#define KIV_ITMTIME_H

#include "kiv/itm.h"

KIV_BEGIN_C

/* Bars, beats and units as stored (units truncated to a whole number). */
typedef struct _itm_bbu {
    t_atom_long bars;
    t_atom_long beats;
    t_atom_long units;
} t_itm_bbu;

/* A parsed time value: ticks for tempo-relative units, milliseconds for fixed ones. */
typedef struct _itm_timevalue {
    double ticks;
    double ms;
    symbol* unit;
} t_itm_timevalue;

/* Flags of parsing and formatting. */
enum {
    ITM_TIME_POSITION = 0x1,   /* bars.beats.units are a position, not a duration */
    ITM_TIME_TICKSONLY = 0x2,  /* every value is stored as ticks */
    ITM_TIME_FIXEDONLY = 0x4,  /* every value is stored as milliseconds */
    ITM_TIME_NOUNIT = 0x1000,  /* formatting writes no unit atom */
    ITM_TIME_POSITIVE = 0x4000 /* negative values are stored as 0 */
};

/* Ticks to bars, beats and units of the timebase's signature (position: nonzero). */
KIV_EXPORT void itm_tickstobarbeatunits(t_itm* x, long* bars, long* beats, double* units, char position,
                                        double ticks);
KIV_EXPORT void itm_barbeatunitstoticks(t_itm* x, long bars, long beats, double* ticks, char position,
                                        double units);
/* The same with an explicit signature (numerator and denominator <= 0 taken as 1) and no
   origin: positions count from 1 from tick 0. */
KIV_EXPORT void itm_tickstobarbeatunits_timesig(long numerator, long denominator, long* bars, long* beats,
                                                double* units, char position, double ticks);
KIV_EXPORT void itm_barbeatunitstoticks_timesig(long numerator, long denominator, long bars, long beats,
                                                double* ticks, char position, double units);
/* Position from the timebase's origin to ticks. */
void itm_barbeatunitstoticks_relative(t_itm* x, long bars, long beats, double* ticks, double units);
/* itm_tickstobarbeatunits with the position taken from bit 0x1 of flags. */
void itm_converttickstobbus(t_itm* x, t_itm_bbu* out, t_atom_long flags, double ticks);

/* Ticks from the current position to the next beat, or to the next multiple of step (0 on
   one, and for a step <= 0). */
KIV_EXPORT double itm_nextbeat(t_itm* x);
KIV_EXPORT double itm_nextunit(t_itm* x, double step);

/* Reads count atoms into ticks and milliseconds (set to 0 first) and the unit (kept unless the
   atoms name one); bbu and from_bbu are filled for values given in bars, beats and units.
   0, or -1 for malformed input and for values that are not finite. Any out pointer but ticks
   and ms may be null. */
KIV_EXPORT t_kiv_err itm_parse(t_itm* x, long count, atom* atoms, t_atom_long flags, double* ticks,
                               double* ms, symbol** unit, t_itm_bbu* bbu, char* from_bbu);
/* Writes the value in the unit, as atom_alloc_array provides the atoms; -1 without count or
   atoms, else atom_alloc_array's result. */
KIV_EXPORT t_kiv_err itm_format(t_itm* x, t_atom_long flags, symbol* unit, long* count, atom** atoms,
                                double ms, double ticks);
/* True for "ms", "hz", "hh:mm:ss" and "samples". */
KIV_EXPORT t_atom_long itm_isunitfixed(symbol* unit);
/* +1, 0 or -1 as a is later than, equal to or earlier than b. */
KIV_EXPORT long itm_compare_times(t_itm* x, const t_itm_timevalue* a, const t_itm_timevalue* b);

KIV_END_C

#endif
