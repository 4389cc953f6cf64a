// Recording, playback and tempo of the sequencer.
#include <algorithm>
#include <cmath>

#include "common/method_cast.h"
#include "seq/seq.h"

namespace kiv::seq {

namespace {

double now(t_seq* x)
{
    double t = 0;
    object_getftime(x, &t);
    return t;
}

symbol* s_tempo()
{
    static symbol* const s = gensym("tempo");
    return s;
}

// A sink, when set, takes the bytes in place of the outlet; with neither, the byte is dropped.
void output_byte(t_seq* x, t_atom_long b)
{
    if (x->sink)
        x->sink(x, b);
    else if (x->byte_outlet)
        outlet_int(x->byte_outlet, b);
}

}  // namespace

// Puts the tempo fields at normal speed, then makes the store and the clock. On false some of
// these may already exist, and the caller has to free the object.
bool seq_setup(t_seq* x, bool keep_meta)
{
    x->speed = 1024;
    x->tempo = 120;
    x->sequence_tempo = 120;
    x->start_rate = 1024;
    x->keep_meta = keep_meta ? 1 : 0;
    seq_recompute(x);
    x->store = static_cast<t_jmidifile*>(object_new(gensym("nobox"), gensym("jmidifile")));
    if (!x->store)
        return false;
    jmidifile_includemeta(x->store, keep_meta);
    x->clock = clock_new(x, kiv::objects::as_method(&seq_step));
    return x->clock != nullptr;
}

void seq_teardown(t_seq* x)
{
    if (x->clock) {
        // The clock goes first so that seq_step cannot run while the store is being freed. The
        // pointers are nulled, which makes a second call harmless.
        clock_unset(x->clock);
        object_free(x->clock);
        x->clock = nullptr;
    }
    if (x->store) {
        jmidifile_clear(x->store);
        object_free(x->store);
        x->store = nullptr;
    }
}

// The factor turns sequence time into waiting time, and 1024 means normal speed for both inputs.
// Speed 2048 with rate 1024 gives 0.5, half the wait; both at 2048 give 0.25. Call this after any
// change to speed or start_rate.
void seq_recompute(t_seq* x)
{
    x->factor = (1024.0 / x->speed) * (1024.0 / x->start_rate);
}

void seq_record_byte(t_seq* x, t_atom_long b)
{
    // 254 is MIDI active sensing, which is sent repeatedly as a sign of life and would fill the
    // recording.
    if (!x->recording || b == 254 || !x->store)
        return;
    // Keeps track of an open system-exclusive message, so that seq_close_sysex knows whether an
    // end byte is owed.
    if (b == 240)
        x->in_sysex = 1;
    else if (b == 247 && x->in_sysex)
        x->in_sysex = 0;
    // Times are milliseconds since recording began, moved on by the end of what was there: a byte
    // 300 ms into an append after an event at 2000 is stored at 2300.
    const t_midifile_byte rec{now(x) - x->recording_start + x->append_offset, static_cast<unsigned char>(b)};
    jmidifile_addbyte(x->store, &rec);
}

void seq_close_sysex(t_seq* x)
{
    if (!x->in_sysex)
        return;
    object_post(&x->ob, "incomplete sysex");
    // The missing end byte goes into the store while recording and to the output otherwise. The
    // recording flag decides this, so callers must call here before they clear it.
    if (x->recording) {
        seq_record_byte(x, 247);
    } else {
        output_byte(x, 247);
    }
    x->in_sysex = 0;
}

void seq_stop(t_seq* x)
{
    seq_close_sysex(x);
    x->following = 0;
    x->playing = 0;
    x->recording = 0;
    clock_unset(x->clock);
}

void seq_record(t_seq* x)
{
    if (x->store)
        jmidifile_clear(x->store);
    clock_unset(x->clock);
    x->playing = 0;
    x->following = 0;
    x->recording = 1;
    x->recording_start = now(x);
    // An open system-exclusive message needs no end byte here, as its start was erased with the
    // store.
    x->in_sysex = 0;
    x->append_offset = 0;
}

void seq_append(t_seq* x)
{
    // Must run while the recording flag still holds: an end byte it adds becomes part of the store
    // before the last event's time is read below.
    seq_close_sysex(x);
    clock_unset(x->clock);
    x->playing = 0;
    x->recording = 0;
    x->following = 0;
    x->append_offset = 0;
    const t_atom_long n = x->store ? jmidifile_getnumevents(x->store) : 0;
    t_midifile_event last{};
    // New bytes continue from the last event's time. With an empty store the offset stays 0, as in
    // a fresh recording.
    if (n > 0 && jmidifile_geteventatindex(x->store, n - 1, &last) == 0)
        x->append_offset = last.time;
    x->recording = 1;
    x->recording_start = now(x);
}

void seq_start(t_seq* x, t_atom_long rate)
{
    double first_tempo = 0;
    // Playback begins at the chosen tempo relative to the sequence's first tempo event: tempo 120
    // over a first tempo of 60 gives speed 2048, twice as fast. Without such an event the speed
    // stays as it was.
    if (x->store && jmidifile_getfirsttempoevent(x->store, &first_tempo) == 0 && first_tempo != 0)
        x->speed = std::max(1.0, x->tempo / first_tempo * 1024.0);
    // A negative rate means external ticks: seq_tick then drives playback and no clock is set
    // here. A rate of 0 plays at normal speed.
    x->sync = rate < 0 ? -1 : 0;
    x->start_rate = rate <= 0 ? 1024.0 : static_cast<double>(rate);
    seq_recompute(x);
    seq_close_sysex(x);
    clock_unset(x->clock);
    x->following = 0;
    x->playing = 0;
    x->recording = 0;
    t_midifile_event first{};
    if (!x->store || jmidifile_getnumevents(x->store) == 0 || jmidifile_geteventatindex(x->store, 0, &first) != 0)
        return;
    x->playing = 1;
    // Lets a seq_step that is still sending bytes notice that a new start happened underneath it.
    ++x->run;
    x->index = 0;
    x->position = first.time;
    x->tick_count = 0;
    // The silence before the first event is kept and scaled too: a first time of 500 with a factor
    // of 2 waits 1000 ms.
    if (x->sync == 0)
        clock_fdelay(x->clock, first.time * x->factor);
}

// Plays the event at the index, then arranges for the next one. The clock calls it, and so does
// seq_tick; an event still ahead of the position is left for a later call.
void seq_step(t_seq* x)
{
    if (!x->playing || !x->store)
        return;
    t_midifile_event e{};
    if (jmidifile_geteventatindex(x->store, x->index, &e) != 0 || x->position < e.time)
        return;
    // Kept as a plain value because sending the event may change the store that e points into.
    const double this_time = e.time;
    const t_atom_long run = x->run;
    if (e.size > 0 && e.data[0] == 0xFF) {
        // Three bytes hold just the marker, the type and the length, so there would be no content
        // to send.
        if (e.size > 3)
            seq_output_meta(x, e.data, e.size);
    } else {
        // The bytes are copied first: whatever the outlet reaches may change the store.
        const std::basic_string<unsigned char> bytes(e.data, static_cast<size_t>(e.size));
        for (unsigned char b : bytes) {
            output_byte(x, b);
            // A receiver may stop playback in the middle of a message; the remaining bytes are
            // then held back.
            if (!x->playing)
                return;
        }
    }
    // A start made meanwhile has set the position and the clock itself.
    if (x->run != run)
        return;
    t_midifile_event next{};
    if (!x->playing || jmidifile_geteventatindex(x->store, x->index + 1, &next) != 0) {
        if (x->playing) {
            // Cleared before the bang, so that a bang wired back to start the box again is not
            // undone afterwards.
            x->playing = 0;
            if (x->end_outlet)
                outlet_bang(x->end_outlet);
        }
        return;
    }
    ++x->index;
    // On its own clock the position jumps to the next event, so the check at the top passes when
    // the clock fires. On ticks the position moves only in seq_tick, and events already within
    // reach are spread out by the clock.
    if (x->sync == 0)
        x->position = next.time;
    else if (next.time > x->position)
        return;  // waits for the next tick
    clock_fdelay(x->clock, (next.time - this_time) * x->factor);
}

void seq_tick(t_seq* x)
{
    const double t = now(x);
    const auto previous = static_cast<double>(x->previous_tick);
    x->previous_tick = static_cast<t_atom_long>(t);
    // The first tick after a start merely marks the time from which the next gap is measured; the
    // position moves from the second tick on.
    if (!x->playing || x->sync == 0 || x->tick_count++ == 0)
        return;
    const double dt = std::clamp(t - previous, kMinTickGap, kMaxTickGap);
    // The measured gap over the nominal one stretches the waits within this tick: ticks twice as
    // far apart give 2, unless the limits above cut the gap.
    x->factor = dt / kTickMs;
    x->position += kTickMs;
    seq_step(x);
}

void seq_reset_tempo(t_seq* x)
{
    const double old = x->tempo;
    x->tempo = 120;
    x->sequence_tempo = 120;
    x->speed = 1024;
    seq_recompute(x);
    if (old != 120)
        object_attr_touch(x, s_tempo());
}

void seq_tempo_after_read(t_seq* x, double first_tempo)
{
    const double old = x->tempo;
    if (first_tempo == 0) {
        x->sequence_tempo = 120;
        // With no tempo event the sequence counts as 120, so an overriding tempo of 90 gives speed
        // 768. Without the override, the box returns to 120 at normal speed.
        if (x->override_tempo) {
            x->speed = std::max(1.0, x->tempo / 120.0 * 1024.0);
        } else {
            x->tempo = 120;
            x->speed = 1024;
        }
    } else {
        x->sequence_tempo = first_tempo;
        // With the override on, speed is left alone here, and seq_start works it out from the
        // first tempo event.
        if (!x->override_tempo && first_tempo >= 1) {
            x->tempo = first_tempo;
            x->speed = 1024;
        }
    }
    seq_recompute(x);
    if (x->tempo != old)
        object_attr_touch(x, s_tempo());
}

}  // namespace kiv::seq
