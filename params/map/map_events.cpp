// Source events: incoming MIDI and keys become named events that every map learns from and
// applies. A control change below 32 followed by its partner 32 higher on the same port is one
// 14-bit controller; its first part also acts as a 7-bit controller.
#include <cmath>
#include <cstdio>
#include <mutex>

#include "kiv/core.h"
#include "kiv/keyevents.h"
#include "kiv/param_map.h"
#include "map/map_internal.h"
#include "map/source_names.h"

namespace kiv::params {
namespace {

enum MidiType : char { kNoteOff = 0, kNoteOn = 1, kControl = 3, kBend = 6 };

// Events reach the maps in the editions that map (bits 0, 1 and 5 of the target flags).
constexpr t_atom_ulong kMappingEditions = 0x23;

// The last control change that may start a 14-bit pair.
struct Pairing {
    std::mutex lock;
    bool held = false;
    t_midi_eventnotification last{};
};

Pairing& pairing()
{
    static Pairing p;
    return p;
}

void dispatch(SourceEvent& e)
{
    for_each_map([&e](t_parameter_map* map) { map_event(map, e); });
}

symbol* midi_name(long number, const char* kind, long channel, short port)
{
    char out[256];
    if (port)
        std::snprintf(out, sizeof out, "%ld.%s.%ld.chan.%d.port.midi", number, kind, channel, port);
    else
        std::snprintf(out, sizeof out, "%ld.%s.%ld.chan.midi", number, kind, channel);
    return gensym(out);
}

symbol* bend_name(long channel, short port)
{
    char out[256];
    if (port)
        std::snprintf(out, sizeof out, "bend.%ld.chan.%d.port.midi", channel, port);
    else
        std::snprintf(out, sizeof out, "bend.%ld.chan.midi", channel);
    return gensym(out);
}

// The name and value of a control change, pairing it with the remembered one.
void control_change(const t_midi_eventnotification& n, SourceEvent& e)
{
    Pairing& p = pairing();
    std::lock_guard<std::mutex> g(p.lock);
    long number = n.data1;
    const char* kind = "ctrl";
    e.value = (n.data2 & 127) / 127.0;
    if (number >= 32 && p.held && p.last.data1 == number - 32 && p.last.port == n.port &&
        p.last.portindex == n.portindex) {
        number -= 32;
        kind = "ctrl14";
        e.value = ((p.last.data2 & 127) * 128 + (n.data2 & 127)) / 16383.0;
    }
    p.held = number < 96;
    if (p.held) {
        p.last = n;
        p.last.data1 = static_cast<unsigned char>(number);
    }
    e.srcname = midi_name(number, kind, n.channel, n.portindex);
}

void forget_pairing()
{
    Pairing& p = pairing();
    std::lock_guard<std::mutex> g(p.lock);
    p.held = false;
}

}  // namespace

void key_event(const t_keyevent& k, bool down)
{
    const SourceType* key = source_type(gensym("key"));
    if (!key)
        return;
    SourceEvent e;
    e.srctype = key->name;
    e.raw = down ? 1 : 0;
    e.value = down ? 1.0 : 0.0;
    e.source = key;
    e.flags = key->flags;
    // Special keys by their negative codes, others by the code producing their character.
    long code = k.independent;
    if (code >= 0) {
        const long c = code >= 'A' && code <= 'Z' ? code + 32 : code;
        const long layout_code = key_layout_code(static_cast<char32_t>(c));
        code = layout_code >= 0 ? layout_code : k.keycode;
    }
    char name[256];
    std::snprintf(name, sizeof name, "%ld.modifiers.%ld.code.key", static_cast<long>(k.modifiers & 15), code);
    e.srcname = gensym(name);
    dispatch(e);
    if (e.handled & 1)
        return;
    std::snprintf(name, sizeof name, "%ld.char.key", static_cast<long>(k.character));
    e.srcname = gensym(name);
    dispatch(e);
}

}  // namespace kiv::params

using namespace kiv::params;

extern "C" {

void parameter_map_global_midievent(const t_midi_eventnotification* n)
{
    if (!n || !(kiv_target_flags_get() & kMappingEditions))
        return;
    if (n->type != kNoteOff && n->type != kNoteOn && n->type != kControl && n->type != kBend)
        return;
    const SourceType* midi = source_type(gensym("midi"));
    SourceEvent e;
    MidiNote note{n->type, n->data1, n->data2, n->channel};
    e.raw = n->type == kNoteOff ? 0 : n->data2;
    e.flags = midi ? midi->flags : kMidiSource;
    if (n->type == kControl) {
        control_change(*n, e);
    } else {
        forget_pairing();
        if (n->type == kBend) {
            e.value = ((n->data2 & 127) * 128 + (n->data1 & 127)) / 16383.0;
            e.srcname = bend_name(n->channel, n->portindex);
        } else {
            e.value = e.raw != 0 ? 1.0 : 0.0;
            e.flags = kSwitchLike | kMidiSource;
            e.srcname = midi_name(n->data1, "note", n->channel, n->portindex);
        }
    }
    if (!midi)
        return;
    e.srctype = midi->name;
    e.midi = &note;
    e.source = midi;
    dispatch(e);
}

}  // extern "C"
