// The sequencer record and the operations the seq and follow boxes share.
#pragma once

#include <string>

#include "kiv/kernel.h"
#include "kiv/midifile.h"

namespace kiv::seq {

struct t_seq;

// Sends one byte of playback: out the byte outlet, or to the follower's note parser.
using ByteSink = void (*)(t_seq* x, t_atom_long byte);

struct t_seq {
    object ob;
    void* meta_outlet;  // null for the follower
    void* byte_outlet;
    void* end_outlet;   // null for the follower
    t_atom_long tick_count;
    t_atom_long previous_tick;
    double sync;  // 0: own clock; -1: advance on ticks
    t_clock* clock;
    double recording_start;
    symbol* file;
    char playing;
    char recording;
    char following;
    char in_sysex;
    t_jmidifile* store;
    t_atom_long index;
    double factor;  // real ms per sequence ms
    double position;
    double append_offset;
    double speed;  // 1024: as recorded
    double tempo;
    double sequence_tempo;
    char override_tempo;
    double start_rate;
    ByteSink sink;
    char keep_meta;
    t_atom_long run;  // counts the starts: a step sees a start made by what it sent out
};

// Sequence time of one tick (24 per quarter note at 120 beats per minute).
constexpr double kTickMs = 20.83333333;
constexpr double kMinTickGap = 2.0;
constexpr double kMaxTickGap = 1249.9999997999998;

// Sets up the record after allocation: the store, the clock and the start values. False when
// the store or the clock could not be made.
bool seq_setup(t_seq* x, bool keep_meta);
// Empties and frees the store and frees the clock.
void seq_teardown(t_seq* x);
// Adds the methods both boxes have: start, bang, stop, record, append, delay, read, write,
// dump, print.
void seq_add_shared_methods(kivclass* c);

void seq_recompute(t_seq* x);
void seq_record_byte(t_seq* x, t_atom_long b);
void seq_stop(t_seq* x);
void seq_start(t_seq* x, t_atom_long rate);
void seq_step(t_seq* x);
void seq_tick(t_seq* x);
void seq_record(t_seq* x);
void seq_append(t_seq* x);
void seq_close_sysex(t_seq* x);
// "tempo" and "sequencetempo" 120 and the recorded speed; touches "tempo" when it changed.
void seq_reset_tempo(t_seq* x);
// Sets "tempo", "sequencetempo" and the speed after a file was read; touches "tempo" when it
// changed.
void seq_tempo_after_read(t_seq* x, double first_tempo);

// Locates the file (types 'Midi' and 'TEXT') and reads it by its type (a failed read is
// posted); false (nothing posted) when it is not found or of another type.
bool seq_locate_and_read(t_seq* x, const char* name);
// Reads a text sequence file or a MIDI file; false after posting the failure.
bool seq_read_text(t_seq* x, const char* name, short path);
bool seq_read_midi(t_seq* x, const char* name, short path);
// Sends the meta event out the meta outlet (see seq_meta.cpp).
void seq_output_meta(t_seq* x, const unsigned char* data, t_atom_long size);

// Fills the store from the messages of the binbuf ("time byte byte ... ;"); the store is
// emptied first. False when a message lacks its ";" (the messages before it stay). A line whose
// time is not a number is skipped, with an error from the owner naming it.
bool load_text_messages(binbuf* b, t_jmidifile* store, object* owner);

// Appends the events of the store (meta events left out) to the binbuf in the text form.
void store_to_text(t_jmidifile* store, binbuf* b);

// The lines "print" posts for the events of the store (at most sixteen, then "...").
std::string describe_event(const t_midifile_event& e, bool& sysex_open);

// The user-interface hooks in force.
struct UiHooks {
    short (*open_dialog)(const t_fourcc*, short, const char*, char*, t_fourcc*);
    short (*save_dialog)(const char*, char*, t_fourcc*);
    void (*show_text)(const char*, long);
};
const UiHooks& ui_hooks();

constexpr t_fourcc kMidiType = 0x4D696469;  // 'Midi'
constexpr t_fourcc kTextType = 0x54455854;  // 'TEXT'

}  // namespace kiv::seq

namespace kiv::seq {

// "read" [name] and "write" [name [multitrack]]: deferred to the main thread.
void seq_read_message(t_seq* x, symbol* s, long argc, atom* argv);
void seq_write_message(t_seq* x, symbol* s, long argc, atom* argv);
// "print" and "dump".
void seq_print(t_seq* x);
void seq_dump(t_seq* x);

}  // namespace kiv::seq
