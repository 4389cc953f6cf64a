// The unit names of time values.
#pragma once

#include "kiv/symbol.h"

namespace kiv::time {

// units() fills these fields by position, and all have the same type, so reordering them would mix
// up units without a compile error.
struct TimeUnits {
    symbol* ms;
    symbol* clock;  // "hh:mm:ss"
    symbol* hz;
    symbol* samples;
    symbol* ticks;
    symbol* bbu;
    symbol* bars_beats_units;
    symbol* notevalues;

    // Symbols are unique per name, so comparing pointers is enough.
    bool is_bbu(const symbol* u) const { return u == bbu || u == bars_beats_units; }
    bool is_fixed(const symbol* u) const { return u == ms || u == clock || u == hz || u == samples; }
    bool is_unit(const symbol* u) const { return is_fixed(u) || u == ticks || is_bbu(u) || u == notevalues; }
};

const TimeUnits& units();

}  // namespace kiv::time
