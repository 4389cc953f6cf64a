/*
 * Interns the unit name symbols once, on the first call of units(), and shares that table
 * afterwards.
 */
#include "time/itm_units.h"

namespace kiv::time {

const TimeUnits& units()
{
    static const TimeUnits u{gensym("ms"),    gensym("hh:mm:ss"), gensym("hz"),
                             gensym("samples"), gensym("ticks"),  gensym("bbu"),
                             gensym("bars.beats.units"), gensym("notevalues")};
    return u;
}

}  // namespace kiv::time
