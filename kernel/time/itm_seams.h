// What the timebase needs from the tick processing (timebase clocks and event lists) and
// from the note values, which come later. Until then the bodies do nothing.
#pragma once

#include "kiv/itm.h"

namespace kiv::time {

// Callbacks of the regular and permanent scheduler clocks (argument: the timebase).
void regular_tick(t_itm* x);
void permanent_tick(t_itm* x);
// Re-arms both scheduler clocks for the pending timebase clocks at the current rates.
void repoke(t_itm* x);
// Moves the pending one-shot clocks after a seek from old to new.
void reposition(t_itm* x, double oldticks, double newticks);
// Updates the time values of permanent clocks after a signature or origin change.
void update_permanent_timesignature(t_itm* x);
// Builds the note-value map once (run by every new timebase).
void build_note_values();
// Posts the clock lists.
void dump_lists(t_itm* x);

}  // namespace kiv::time
