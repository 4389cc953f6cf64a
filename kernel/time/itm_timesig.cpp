// Time signature changes and the origin from which bars are counted.
#include <cmath>

#include "kiv/symbol.h"
#include "time/itm_count.h"
#include "time/itm_internal.h"
#include "time/itm_seams.h"

namespace kiv::time {

namespace {

// Units past the beat beyond which a reset bar count starts the next bar.
constexpr double kResetUnitsSlack = 240.0;

}  // namespace

void set_timesig_origin(t_itm* x, double q, double p)
{
    if (!(p >= 0) || !std::isfinite(p) || !is_internal(x))
        return;
    t_atom_long bar = 1;
    t_atom_long beat = 1;
    double units = 0;
    if (q > p) {
        // A jump back: counted as if the current signature held from tick 0.
        const double bar_len = bar_length(x);
        const double beat_len = beat_length(x);
        bar = whole_count(p / bar_len + 1);
        if (!x->resetbarcount) {
            beat = whole_count(std::fmod(p, bar_len) / beat_len + 1);
            units = whole_mod(std::fabs(p), beat_len);
        }
    } else {
        const BarBeatUnits at = count_from_origin(x, p);
        bar = at.bars;
        beat = at.beats;
        units = at.units;
        if (x->resetbarcount) {
            if (beat >= 2 || units > kResetUnitsSlack) {
                ++bar;
                beat = 1;
            }
            units = 0;
        }
    }
    x->origin_ticks = p;
    x->origin_bar = bar;
    x->origin_beat = beat;
    x->origin_units = units;
}

void set_timesignature(t_itm* x, t_atom_long numerator, t_atom_long denominator, double origin_ticks,
                       t_atom_long origin_bar)
{
    if (origin_ticks != -1 || origin_bar != -1) {
        x->origin_ticks = origin_ticks;
        x->origin_bar = origin_bar;
        x->origin_beat = 1;
        x->origin_units = 0;
    } else {
        set_timesig_origin(x, 0, itm_getticks(x));
    }
    // A signature of 0 or fewer beats (or beat value) would make bars and beats of no length.
    numerator = numerator > 0 ? numerator : 1;
    denominator = denominator > 0 ? denominator : 1;
    const bool changed = numerator != x->numerator || denominator != x->denominator;
    x->numerator = numerator;
    x->denominator = denominator;
    if (changed) {
        object_notify(x, gensym("timesigchanged"), nullptr);
        update_permanent_timesignature(x);
        x->signature_changed = 1;
    }
}

}  // namespace kiv::time

extern "C" {

KIV_EXPORT void itm_settimesignature(t_itm* x, long numerator, long denominator)
{
    if (x)
        kiv::time::set_timesignature(x, numerator, denominator, -1, -1);
}

KIV_EXPORT void itm_gettimesignature(t_itm* x, long* numerator, long* denominator)
{
    t_atom_long n = 4;
    t_atom_long d = 4;
    if (x && x->source && x->source->gettimesig)
        x->source->gettimesig(x->source, x, &n, &d);
    if (numerator)
        *numerator = n;
    if (denominator)
        *denominator = d;
}

}  // extern "C"
