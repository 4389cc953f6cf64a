// Writing time values as atoms in a unit, and comparing two time values.
#include <cmath>

#include "kiv/atom.h"
#include "kiv/itmtime.h"
#include "time/itm_count.h"
#include "time/itm_notevalues.h"
#include "time/itm_units.h"

using namespace kiv::time;

namespace {

// Turns a time, given both as milliseconds and as ticks, into atoms for a chosen unit, and orders
// two time values. itm_format sizes the array with atom_count and lets write_leading fill it, so
// the two must agree for each unit: four atoms for clock, three for bars, beats and units,
// otherwise one, plus a last atom for the unit name unless the flags leave it out. Fixed units
// work from milliseconds and the others from ticks.
long atom_count(symbol* unit, bool with_unit)
{
    const TimeUnits& U = units();
    const long leading = unit == U.clock ? 4 : (U.is_bbu(unit) ? 3 : 1);
    return leading + (with_unit ? 1 : 0);
}

// Splits into hours, minutes, seconds and milliseconds, each field taking whole parts of what the
// larger ones left: 3723004 ms gives 1, 2, 3, 4. A fraction of a millisecond is dropped, and a
// negative time gives fields that are negative or 0.
void write_clock(atom* out, double ms)
{
    const double parts[] = {3600000.0, 60000.0, 1000.0, 1.0};
    double rest = ms;
    for (int i = 0; i < 4; ++i) {
        const t_atom_long field = whole_count(rest / parts[i]);
        atom_setlong(&out[i], field);
        rest -= static_cast<double>(field) * parts[i];
    }
}

void write_leading(t_itm* x, t_atom_long flags, symbol* unit, atom* out, double ms, double ticks)
{
    const TimeUnits& U = units();
    if (unit == U.clock) {
        write_clock(out, ms);
    } else if (U.is_bbu(unit)) {
        long bars = 0;
        long beats = 0;
        double u = 0;
        // The flag decides whether the ticks are counted as a position or as a length.
        itm_tickstobarbeatunits(x, &bars, &beats, &u, (flags & ITM_TIME_POSITION) ? 1 : 0, ticks);
        atom_setlong(&out[0], bars);
        atom_setlong(&out[1], beats);
        // Cut off, not rounded: 239.9 units are written as 239.
        atom_setlong(&out[2], whole_count(u));
    } else if (unit == U.ms) {
        atom_setfloat(out, ms);
    } else if (unit == U.ticks) {
        atom_setfloat(out, ticks);
    } else if (unit == U.hz) {
        // No period, or one too short for a finite frequency, has none: 0 rather than an
        // infinite one.
        const double hz = ms == 0 ? 0 : 1000.0 / ms;
        atom_setfloat(out, std::isfinite(hz) ? hz : 0);
    } else if (unit == U.notevalues) {
        // When no note value is found, the atom holds the number 0 instead of a name.
        symbol* name = note_value_at_least(ticks, nullptr);
        if (name)
            atom_setsym(out, name);
        else
            atom_setfloat(out, 0);
    } else if (unit == U.samples) {
        atom_setfloat(out, itm_mstosamps(x, ms));
    } else {
        // An unknown unit has no value to write: the atom is left empty, never uninitialised.
        *out = atom{};
    }
}

// Gives 0 for equal values and also when either one is NaN, since both comparisons then fail.
int sign(double a, double b)
{
    return a > b ? 1 : (a < b ? -1 : 0);
}

}  // namespace

extern "C" {

KIV_EXPORT t_kiv_err itm_format(t_itm* x, t_atom_long flags, symbol* unit, long* count, atom** atoms, double ms,
                                double ticks)
{
    if (!count || !atoms)
        return -1;
    const bool with_unit = !(flags & ITM_TIME_NOUNIT);
    const long n = atom_count(unit, with_unit);
    const t_kiv_err err = atom_alloc_array(n, count, atoms, nullptr);
    if (err != 0)
        return err;
    write_leading(x, flags, unit, *atoms, ms, ticks);
    // The unit takes the slot after the value, such as index 4 behind the four clock fields.
    if (with_unit)
        atom_setsym(&(*atoms)[n - 1], unit);
    return 0;
}

KIV_EXPORT t_atom_long itm_isunitfixed(symbol* unit)
{
    return units().is_fixed(unit) ? 1 : 0;
}

KIV_EXPORT long itm_compare_times(t_itm* x, const t_itm_timevalue* a, const t_itm_timevalue* b)
{
    if (!a || !b)
        return 0;
    const bool a_fixed = itm_isunitfixed(a->unit) != 0;
    const bool b_fixed = itm_isunitfixed(b->unit) != 0;
    if (a->unit == b->unit)
        return a_fixed ? sign(a->ms, b->ms) : sign(a->ticks, b->ticks);
    // Mixed kinds are compared in a's measure, so the result depends on the timebase's tempo. At
    // tempo 120, 480 ticks become 500 ms and equal a fixed 500 ms.
    if (a_fixed && !b_fixed)
        return sign(a->ms, itm_tickstoms(x, b->ticks));
    if (!a_fixed && b_fixed)
        return sign(a->ticks, itm_mstoticks(x, b->ms));
    if (!a_fixed && !b_fixed)
        return sign(a->ticks, b->ticks);
    // Two different fixed units: both hold milliseconds.
    return sign(a->ms, b->ms);
}

}  // extern "C"
