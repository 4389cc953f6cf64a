// The midiparse box: a MIDI byte stream (one integer per byte) split into notes, pressures,
// controllers, programs, pitch bends and channels, with running status; each message also goes
// out whole as one "midievent" message.
#include <cmath>
#include <cstdio>

#include "boxes/box_common.h"
#include "common/method_cast.h"
#include "midiboxes/midiboxes.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace {

// Splits a stream of MIDI bytes over typed outlets. midiparse_int is the state machine: it stores
// a status byte, holds data bytes until the message is complete, then has send_event send the
// whole message and its channel before the decoded value goes out. Floats are passed on to it as
// integers, and bang resets it. The state between bytes is in status and waiting. The enum order
// indexes both the outlet array and the assist texts.
enum Out { OUT_NOTE, OUT_POLY, OUT_CONTROL, OUT_PROGRAM, OUT_TOUCH, OUT_BEND, OUT_CHANNEL, OUT_EVENT, OUT_COUNT };

struct t_midiparse {
    object ob;
    void* out[OUT_COUNT];
    t_atom_long status;   // running status, -1 for none
    t_atom_long waiting;  // the first data byte of a two-byte message, -1 for none
    // How a bend is sent: 1 gives a float from -1 to 1, 2 an integer from -8192 to 8191, other
    // values the high data byte alone.
    t_atom_long hires;
};

// Only the first n atoms go out. The channel is the low half of the status plus one, so 0x93 gives
// 4.
void send_event(t_midiparse* x, int n, t_atom_long a, t_atom_long b = 0, t_atom_long c = 0)
{
    static symbol* const s_midievent = gensym("midievent");
    atom av[3];
    atom_setlong(&av[0], a);
    atom_setlong(&av[1], b);
    atom_setlong(&av[2], c);
    outlet_anything(x->out[OUT_EVENT], s_midievent, static_cast<short>(n), av);
    outlet_int(x->out[OUT_CHANNEL], (x->status & 15) + 1);
}

void send_pair(void* out, t_atom_long a, t_atom_long b)
{
    atom av[2];
    atom_setlong(&av[0], a);
    atom_setlong(&av[1], b);
    outlet_list(out, nullptr, 2, av);
}

void send_bend(t_midiparse* x, t_atom_long lsb, t_atom_long msb)
{
    const t_atom_long v = msb * 128 + lsb;
    // The centre is 8192 (bytes 0, 64). The float form divides by 8192 below it and 8191 above, so
    // 0 gives exactly -1.0 and 16383 exactly 1.0.
    if (x->hires == 2)
        outlet_int(x->out[OUT_BEND], v - 8192);
    else if (x->hires == 1)
        outlet_float(x->out[OUT_BEND], v <= 8191 ? (v - 8192) / 8192.0 : v == 8192 ? 0.0 : (v - 8192) / 8191.0);
    else
        outlet_int(x->out[OUT_BEND], msb);
}

void midiparse_int(t_midiparse* x, t_atom_long b)
{
    if (b >= 128) {
        // Real-time and system bytes end running status too.
        x->status = b & 0xFF;
        x->waiting = -1;
        return;
    }
    // 0x90 gives 1 and 0xE0 gives 6. System bytes give 7 and are ignored, as are their data bytes;
    // an input of 256 is stored as 0 and gives a negative kind.
    const t_atom_long kind = x->status < 0 ? 7 : ((x->status & 0xF0) - 128) / 16;
    if (kind > 6 || kind < 0)
        return;
    // Changes negative input only, since 128 and up returned above: -1 becomes 127.
    b &= 0x7F;
    if (kind == 4 || kind == 5) {
        send_event(x, 2, x->status, b);
        outlet_int(x->out[kind == 4 ? OUT_PROGRAM : OUT_TOUCH], b);
        return;
    }
    if (x->waiting < 0) {
        x->waiting = b;
        return;
    }
    const t_atom_long first = x->waiting;
    // Cleared before any outlet is called, so a byte arriving during one starts a new pair; status
    // stays for running status.
    x->waiting = -1;
    send_event(x, 3, x->status, first, b);
    switch (kind) {
    // The release velocity goes out only in the midievent message; here a note-off is a pair with
    // velocity 0.
    case 0:
        send_pair(x->out[OUT_NOTE], first, 0);
        break;
    case 1:
        send_pair(x->out[OUT_NOTE], first, b);
        break;
    case 2:
        send_pair(x->out[OUT_POLY], first, b);
        break;
    case 3:
        send_pair(x->out[OUT_CONTROL], first, b);
        break;
    default:
        send_bend(x, first, b);
        break;
    }
}

void midiparse_float(t_midiparse* x, double f)
{
    // The range test keeps the cast defined; fractions are cut, so 144.9 acts as 144.
    if (std::isfinite(f) && f > -1e15 && f < 1e15)
        midiparse_int(x, static_cast<t_atom_long>(f));
}

void midiparse_bang(t_midiparse* x)
{
    x->status = -1;
    x->waiting = -1;
}

void midiparse_assist(t_midiparse* x, void*, long m, long a, char* s)
{
    static const char* const outlets[] = {"Note-on and Note-off (list: Pitch, Velocity)",
                                          "Poly Key Pressure (list: Key, Value)",
                                          "Control Change (list: Controller Number, Value)",
                                          "Program Change",
                                          "Aftertouch",
                                          nullptr,
                                          "MIDI Channel",
                                          "midievent Message"};
    const char* text = "";
    if (m == kiv::objects::kAssistInlet)
        text = " MIDI Message Input";
    else if (a == OUT_BEND)
        text = kiv::objects::pitchbend_assist(x->hires);
    else if (a >= 0 && a < OUT_COUNT)
        text = outlets[a];
    std::snprintf(s, kiv::objects::kAssistSize, "%s", text);
}

kivclass* make_midiparse_class();

void* midiparse_new(symbol*, long argc, atom* argv)
{
    auto* x = static_cast<t_midiparse*>(object_alloc(kiv::objects::box_class<make_midiparse_class>()));
    if (!x)
        return nullptr;
    for (int i = OUT_COUNT - 1; i >= 0; --i)
        x->out[i] = outlet_new(x, nullptr);
    x->status = -1;
    // Must be -1, as 0 is a valid first data byte.
    x->waiting = -1;
    attr_args_process(x, static_cast<short>(argc), argv);
    return x;
}

kivclass* make_midiparse_class()
{
    kivclass* c = class_new("midiparse", as_method(&midiparse_new), nullptr, sizeof(t_midiparse), nullptr,
                            atomtype_gimme, 0);
    if (!c)
        return nullptr;
    add_method(c, &midiparse_int, "int", atomtype_long);
    add_method(c, &midiparse_float, "float", atomtype_float);
    add_method(c, &midiparse_bang, "bang");
    add_method(c, &midiparse_assist, "assist", atomtype_cant);
    kiv::objects::add_hires_attr(c, "atom_long", offsetof(t_midiparse, hires));
    return c;
}

}  // namespace

namespace kiv::objects {

void midiparse_initclass()
{
    box_class<make_midiparse_class>();
}

}  // namespace kiv::objects
