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
// The position of ticks in bars and beats (from 1) and units, counted from the origin in
// the current signature.
BarBeatUnits count_from_origin(const t_itm* x, double ticks);

}  // namespace kiv::time
