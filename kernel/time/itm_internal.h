// The timebase record and what the timebase sources share. The clock lists, the event lists
// and the two scheduler clocks belong to the tick processing (time/itm_seams.h); the origin
// fields anchor bar counting (time/itm_count.h).
#pragma once

#include "kiv/hashtab.h"
#include "kiv/itm.h"
#include "kiv/linklist.h"
#include "kiv/sched.h"

// Event-context kind opened while a timebase runs one of its clocks (data: the timebase).
inline constexpr t_atom_long kEventContextTimebase = 11;

struct _itm {
    struct object ob;
    symbol* name;
    t_linklist* regular;        // one-shot clocks, ascending time
    t_linklist* permanent;      // permanent clocks, ascending time
    t_linklist* samename;       // every timebase of this name (shared, one per scheduler)
    t_scheduler* scheduler;     // also stored as "#S" (not owned)
    double time_base;           // ms: scheduler time at which tick_base was taken
    double tick_base;           // position at time_base
    double event_ticks;         // tick time of the clock being run; 0 otherwise
    t_clock* regular_clock;
    t_clock* permanent_clock;
    t_atom_long running;        // "internal" source: 1 running, 0 stopped
    t_atom_long events_per_tick;
    void* last_permanent;
    double tempo;               // "internal" source
    double ticks_per_ms;
    double ms_per_tick;
    t_atom_long numerator;
    t_atom_long denominator;    // never 0
    t_hashtab* eventlists;
    t_linklist* current_eventlist;
    char seeking;               // stops a tick processing in progress
    t_plugsync* plugsync;       // owned
    t_atom_long references;
    double permanent_target;    // -1: none
    t_itm_clocksource* source;
    symbol* source_name;
    double origin_ticks;
    t_atom_long origin_bar;
    t_atom_long origin_beat;
    char resetbarcount;
    double last_set_tempo;
    char signature_changed;     // since the last seek
    double origin_units;
    double permanent_window_start;
};

namespace kiv::time {

inline constexpr double kDefaultTempo = 120.0;
inline constexpr double kDefaultSampleRate = 44100.0;
// Ticks per quarter note of every millisecond and note-value conversion.
inline constexpr double kFixedResolution = 480.0;

struct ItmGlobals {
    double resolution = 480.0;
    t_hashtab* timebases = nullptr;  // name -> first timebase of the name
    t_hashtab* sources = nullptr;    // name -> clock source
    t_itm_clocksource* internal = nullptr;
    symbol* internal_name = nullptr;
    t_itm* global = nullptr;
    kivclass* itm_class = nullptr;
    kivclass* source_class = nullptr;
};
ItmGlobals& globals();

// Whether the timebase follows the built-in source (its ticks are computed here).
bool is_internal(const t_itm* x);
// The time of the timebase's scheduler.
double scheduler_now(const t_itm* x);
// Tempo and sample rate from the source, with their defaults for values <= 0.
double source_tempo(t_itm* x);
double source_sr(t_itm* x);
t_atom_long source_state(t_itm* x);
// Recomputes ticks per ms and ms per tick from the source's tempo.
void update_rates(t_itm* x);
// Re-takes the tick base at the current position and the time base at now.
void rebase(t_itm* x);
// Tempo attribute setter's work (also the "tempo" notification).
void set_tempo(t_itm* x, double tempo);
// State update from a source: non-null starts, null stops.
void update_state(t_itm* x, void* data);
// Time signature with an optional explicit origin (origin ticks and bar -1: none).
void set_timesignature(t_itm* x, t_atom_long numerator, t_atom_long denominator, double origin_ticks,
                       t_atom_long origin_bar);
// Moves the origin to position p coming from q.
void set_timesig_origin(t_itm* x, double q, double p);
// Selects the source by name (empty or "default": the built-in one).
void clocksource_assign(t_itm* x, symbol* name);

// The source functions of the built-in source and of sources made by name.
void internal_getticks(t_itm_clocksource* cs, t_itm* x, double* ticks);
void internal_gettempo(t_itm_clocksource* cs, t_itm* x, double* tempo);
void internal_getsr(t_itm_clocksource* cs, t_itm* x, double* sr);
t_itm_clocksource* clocksource_make(symbol* name, bool internal);
// Class destructor of sources: leaves the source table.
void clocksource_free(t_itm_clocksource* cs);

// Host sync record: a new one for the timebase, filled with the start values.
t_plugsync* plugsync_new(t_itm* x);
void plugsync_init(t_plugsync* r, t_itm* x);

// Class destructor: leaves the name's list and table entry, frees the clocks and the record.
void itm_free(t_itm* x);

// The "notify" method.
void itm_notify(t_itm* x, symbol* sender_name, symbol* msg, void* sender, void* data);

}  // namespace kiv::time
