// Ticks to bars, beats and units and back, on a timebase or with an explicit signature, and
// the distance to the next beat or step.
#include <cmath>

#include "kiv/itmtime.h"
#include "time/itm_count.h"
#include "time/itm_internal.h"

using namespace kiv::time;

namespace {

struct Signature {
    double n;     // beats per bar
    double beat;  // ticks per beat
    double bar;   // ticks per bar
};

Signature signature(t_atom_long numerator, t_atom_long denominator)
{
    // A signature of 0 or fewer beats (or beat value) would give bars and beats no length.
    const double n = static_cast<double>(numerator > 0 ? numerator : 1);
    const double beat = globals().resolution * 4.0 / static_cast<double>(denominator > 0 ? denominator : 1);
    return {n, beat, n * beat};
}

Signature signature(const t_itm* x)
{
    return signature(x->numerator, x->denominator);
}

double pos(double v)
{
    return v > 0 ? v : 0;
}

// Duration manner (bars and beats from 0; a negative duration as whole bars back and the
// beats still to go, as the way back reads it); with from_one, the explicit-signature
// position manner (from 1, from tick 0, with no bar 0). The fraction of the ticks is dropped.
void ticks_to_bbu(const Signature& s, bool from_one, double t, long* bars, long* beats, double* units)
{
    SplitTicks at{};
    if (!split_ticks(s.n, s.beat, std::isfinite(t) ? std::trunc(t) : 0, &at))
        at = SplitTicks{};
    double bar_count = at.bars;
    double b = at.beat;
    if (from_one) {
        b += 1;
    } else if (at.bars < 0) {
        const bool on_bar = at.beat == 0 && at.units == 0;
        bar_count = on_bar ? at.bars : at.bars + 1;
        b = on_bar ? s.n : at.beat;
    }
    if (bars)
        *bars = from_one ? bar_from_one(bar_count, 1) : whole_count(bar_count);
    if (beats)
        *beats = whole_count(b);
    if (units)
        *units = std::trunc(at.units);
}

// Duration manner: bars and beats from 0.
double bbu_to_ticks(const Signature& s, t_atom_long bars, t_atom_long beats, double units)
{
    if (bars >= 0)
        return s.bar * static_cast<double>(bars) + s.beat * static_cast<double>(beats) + units;
    return -(std::fabs(static_cast<double>(bars)) * s.bar) - pos(s.n - static_cast<double>(beats)) * s.beat +
           units;
}

// Position manner counted from 1 from tick 0.
double bbu_from_one_to_ticks(const Signature& s, t_atom_long bars, t_atom_long beats, double units)
{
    const t_atom_long b1 = beats == 0 ? 0 : beats - 1;
    if (bars >= 0)
        return bbu_to_ticks(s, bars == 0 ? 0 : bars - 1, b1, units);
    const double k = -(static_cast<double>(bars) + 1);
    return -(k * s.bar) - pos(s.n - static_cast<double>(b1)) * s.beat + units;
}

// Bars and beats as given by callers, kept within the range where their sums stay exact.
t_atom_long bounded(t_atom_long v)
{
    return whole_count(static_cast<double>(v));
}

void position_to_ticks(const t_itm* x, t_atom_long bars, t_atom_long beats, double* ticks, double units)
{
    const Signature s = signature(x);
    bars = bounded(bars);
    beats = bounded(beats);
    // The origin may come from a clock source: bounded too, so the differences cannot overflow.
    t_atom_long db = bars - bounded(x->origin_bar);
    if (db >= 0) {
        double u = units - x->origin_units;
        t_atom_long borrow = 0;
        if (u < 0) {
            u += s.beat;
            borrow = 1;
        }
        t_atom_long dbt = beats - bounded(x->origin_beat) - borrow;
        double t = 0;
        if (dbt < 0 && db == 0) {
            t = -s.bar - std::fabs(static_cast<double>(dbt)) * s.beat + u;
        } else {
            if (dbt < 0) {
                --db;
                dbt += x->numerator;
            }
            t = s.bar * static_cast<double>(db) + s.beat * static_cast<double>(dbt) + u;
        }
        if (t >= 0) {
            *ticks = t + x->origin_ticks;
            return;
        }
    }
    // Before the origin: counted from 1 from tick 0 in the current signature.
    *ticks = bbu_from_one_to_ticks(s, bars, beats, units);
}

}  // namespace

extern "C" {

KIV_EXPORT void itm_tickstobarbeatunits(t_itm* x, long* bars, long* beats, double* units, char position,
                                        double ticks)
{
    if (!x)
        return;
    if (!position) {
        ticks_to_bbu(signature(x), false, ticks, bars, beats, units);
        return;
    }
    const BarBeatUnits at = count_from_origin(x, ticks);
    if (bars)
        *bars = at.bars;
    if (beats)
        *beats = at.beats;
    if (units)
        *units = at.units;
}

KIV_EXPORT void itm_barbeatunitstoticks(t_itm* x, long bars, long beats, double* ticks, char position,
                                        double units)
{
    if (!x || !ticks)
        return;
    if (position)
        position_to_ticks(x, bars, beats, ticks, units);
    else
        *ticks = bbu_to_ticks(signature(x), bounded(bars), bounded(beats), units);
}

void itm_barbeatunitstoticks_relative(t_itm* x, long bars, long beats, double* ticks, double units)
{
    if (x && ticks)
        position_to_ticks(x, bars, beats, ticks, units);
}

KIV_EXPORT void itm_tickstobarbeatunits_timesig(long numerator, long denominator, long* bars, long* beats,
                                                double* units, char position, double ticks)
{
    ticks_to_bbu(signature(numerator, denominator), position != 0, ticks, bars, beats, units);
}

KIV_EXPORT void itm_barbeatunitstoticks_timesig(long numerator, long denominator, long bars, long beats,
                                                double* ticks, char position, double units)
{
    if (!ticks)
        return;
    const Signature s = signature(numerator, denominator);
    if (position)
        *ticks = bbu_from_one_to_ticks(s, bounded(bars), bounded(beats), units);
    else
        *ticks = bbu_to_ticks(s, bounded(bars), bounded(beats), units);
}

void itm_converttickstobbus(t_itm* x, t_itm_bbu* out, t_atom_long flags, double ticks)
{
    if (!x || !out)
        return;
    long bars = 0;
    long beats = 0;
    double units = 0;
    itm_tickstobarbeatunits(x, &bars, &beats, &units, (flags & ITM_TIME_POSITION) ? 1 : 0, ticks);
    out->bars = bars;
    out->beats = beats;
    out->units = whole_count(units);
}

KIV_EXPORT double itm_nextunit(t_itm* x, double step)
{
    // A step of 0 or less (or not finite) has no next multiple.
    if (!x || !(step > 0) || !std::isfinite(step))
        return 0;
    const double p = itm_getticks(x);
    const double q = p / step;
    // Rounded down, so that before tick 0 the next multiple is the one nearer zero.
    const double k = std::floor(q);
    if (q == k || !std::isfinite(q))
        return 0;
    return k * step + step - p;
}

KIV_EXPORT double itm_nextbeat(t_itm* x)
{
    return x ? itm_nextunit(x, signature(x).beat) : 0;
}

}  // extern "C"
