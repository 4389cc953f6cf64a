// The timebase's clock lists (regular, permanent and event lists) as the transport drives
// them, and the note-value map every new timebase makes sure of.
#pragma once

#include "kiv/itm.h"
#include "kiv/itmclock.h"
#include "kiv/linklist.h"

namespace kiv::time {

// Callbacks of the regular and permanent scheduler clocks (argument: the timebase).
void regular_tick(t_itm* x);
void permanent_tick(t_itm* x);
// Re-arms both scheduler clocks for the pending timebase clocks at the current rates.
void repoke(t_itm* x);
// Arms the permanent scheduler clock for the clock.
void poke_permanent(t_itm* x, t_itmclock* c);
// Moves the pending one-shot clocks after a seek from old to new.
void reposition(t_itm* x, double oldticks, double newticks);
// Updates the time values of permanent clocks after a signature or origin change.
void update_permanent_timesignature(t_itm* x);
// Builds the note-value map once (run by every new timebase).
void build_note_values();
// Posts the clock lists.
void dump_lists(t_itm* x);

// The first clock of the list whose time is not earlier than ticks, or null.
t_itmclock* first_from(t_linklist* list, double ticks);
// The event list of the name; with create, made and entered when missing.
t_linklist* eventlist_named(t_itm* x, symbol* name, bool create);
// A list of clocks that never frees them.
t_linklist* clocklist_new();
// linklist_funall callback: the clock is no longer installed anywhere.
t_atom_long forget_clock(void* item, void* unused);
// Marks every clock of the timebase as not installed (the timebase is going away).
void release_clocks(t_itm* x);
// Makes the class "itmclock".
void clock_class_init();

}  // namespace kiv::time
