/*
 * Gives the timebase's tick callbacks and clock-list hooks empty bodies that leave their arguments
 * untouched.
 */
#include "time/itm_seams.h"

namespace kiv::time {

void regular_tick(t_itm*) {}

void permanent_tick(t_itm*) {}

void repoke(t_itm*) {}

void reposition(t_itm*, double, double) {}

void update_permanent_timesignature(t_itm*) {}

void dump_lists(t_itm*) {}

}  // namespace kiv::time
