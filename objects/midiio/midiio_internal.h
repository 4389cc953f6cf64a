// The MIDI object classes: one record for the family, a table of what each class is, the
// argument parser, the common set-up and the input and output glue.
#pragma once

#include "kiv/kernel.h"
#include "kiv/sysmidi_layer.h"
#include "kiv/through.h"

namespace kiv::midi {

enum class Kind { in_one, in_two, out_chan, raw_in, raw_out };

struct ClassInfo {
    const char* name;
    Kind kind;
    const char* relay;          // input classes
    unsigned char statusbase;   // output classes
    unsigned char bytecount;
    bool valuelast;
    bool storedbyte;            // noteout, ctlout, polyout keep a data byte
    const char* const* inlet_assist;
    const char* const* outlet_assist;
};

struct t_midiobj {
    object ob;
    object* device;
    t_midiportinfo* port;
    t_through* relay;
    char direction;
    t_atom_long portkey;
    short channel;
    short abbrev;
    short savedabbrev;
    char enabled;
    char matchport;
    char raw;
    signed char mode;  // -1 follow the channel, 0 none, 1 all
    const ClassInfo* info;
    // input channel classes
    void* left;
    void* middle;
    void* chanout;
    char order;
    t_atom_long filter;
    char zerobased;
    char everyone;  // made for every controller or key
    // output channel classes
    short status;
    short stored;
    // raw input classes
    void* byteout;
    void* portout;
    symbol* lastport;
};

// What getmidiargs hands the maker.
struct MidiArgs {
    t_atom_long portid = 0;
    t_atom_long n1 = 0;
    t_atom_long n2 = 0;
    long count = 0;
    short abbrev = 0;
    short found = 0;
    char match = 0;
    symbol* savedname = nullptr;
    short savedabbrev = 0;
    bool none = true;  // no arguments at all
};

// Parses the creation arguments; false after "%s: bad argument".
bool getmidiargs(long isinput, const char* cls, long ac, atom* av, MidiArgs* out);

void midicommon_setup(t_midiobj* x, const MidiArgs& a, t_atom_long channel, long isinput);
void bind_by_block(t_midiobj* x, long isinput, long offset);
void add_common_methods(kivclass* c, bool channelclass);
// Finds the class named s in the table, parses the arguments and allocates the object; null
// when the name is not in the table, the arguments are bad or no object could be had.
t_midiobj* midiobj_alloc(symbol* s, const ClassInfo* table, kivclass* const* classes, int count, long isinput,
                         long ac, atom* av, MidiArgs* a);
// A class of the family with the shared free function; methods are then added and the class
// is given to midiobj_class_register.
kivclass* midiobj_class_new(const ClassInfo& info, method make);
void midiobj_class_register(kivclass* c, bool channelclass);
// The "zerobased" attribute of pgmin and pgmout.
void add_zerobased_attr(kivclass* c);

// The hub of a relay name, made once and kept.
t_through* relay_hub(const char* name);

// The class table.
const ClassInfo* class_info(const char* name);

// Set-up of one class of each group, by name.
void in_class_init(const char* name);
void out_class_init(const char* name);
void raw_class_init(const char* name);

// The set-up steps of kiv_internals_midi_init, in their order.
struct MidiSetupStep {
    const char* name;
    void (*setup)(const char* name);
};
const MidiSetupStep* midi_setup_steps(int* count);

// The scheduler's MIDI input hooks.
void stdin_sendinput(t_scheduler* s, t_midi_status* status, t_midiin_port* port, unsigned char* data);
void midiin_sendinput(long kind, t_scheduler* s, t_midi_status* status, t_midiin_port* port, unsigned char* data,
                      long length);
void stdin_handlemapping(t_midi_status* status, t_midiin_port* port, unsigned char* data);

}  // namespace kiv::midi

namespace kiv::midi {
// The live MIDI objects, told of port changes.
void live_add(t_midiobj* x);
void live_remove(t_midiobj* x);
}  // namespace kiv::midi
