// Bar counting from a timebase's origin: the position manner of bars, beats and units.
#pragma once

#include "kiv/itm.h"

namespace kiv::time {

struct BarBeatUnits {
    t_atom_long bars;
    t_atom_long beats;
    double units;
};

// Beat length (R x 4 / d) and bar length (n x beat length) in ticks for the timebase's
// signature and the current resolution.
double beat_length(const t_itm* x);
double bar_length(const t_itm* x);
// trunc(a) modulo trunc(b) in whole numbers; 0 when trunc(b) is 0.
double whole_mod(double a, double b);
// trunc(v) as a whole number, saturated at +-2^53; 0 for NaN.
t_atom_long whole_count(double v);
// t ticks in a signature of n beats of `beat` ticks: whole bars (rounded down, so a negative
// t gives negative bars), the beat within its bar (0 .. n - 1) and the units within the beat
// (0 up to the beat length). The one set of guards of every count: a t that is not finite
// counts as 0; lengths that are not positive and finite give nothing (false).
struct SplitTicks {
    double bars;
    double beat;
    double units;
};
bool split_ticks(double n, double beat, double t, SplitTicks* out);
// Bars counted from 1 that have no bar 0: bar 1 at the count's start, bar -1 just before it.
t_atom_long bar_from_one(double whole_bars, t_atom_long first);
// The position of ticks in bars and beats (from 1) and units, counted from the origin in
// the current signature; before the origin, bars count down past bar 1 to -1.
BarBeatUnits count_from_origin(const t_itm* x, double ticks);

}  // namespace kiv::time
