// The midiformat box: channel-message bytes from note, pressure and controller lists and from
// single values, each message sent first as one "midievent" message and then byte by byte.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <initializer_list>

#include "boxes/box_common.h"
#include "common/method_cast.h"
#include "midiboxes/midiboxes.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace {

// The status values, in the order of the record.
enum Status { NOTE_OFF, POLY, NOTE_ON, CONTROL, PROGRAM, PRESSURE, BEND, STATUS_COUNT };
// The values for channel 1, in the order of Status. Their low four bits are 0, which leaves room
// for the channel.
constexpr t_atom_long kStatusBase[STATUS_COUNT] = {128, 160, 144, 176, 192, 208, 224};
// Used both to make the proxy and to recognise its messages, so the two cannot drift apart.
constexpr long kBendInlet = 5;

struct t_midiformat {
    object ob;
    void* bytes;
    void* event;
    // The channel is already in these bytes; midiformat_channel rebuilds them all, and the senders
    // just pick one.
    t_atom_long status[STATUS_COUNT];
    char hires;
    void* proxy;
    t_atom_long inletnum;
};

// Sends the message: "midievent" first, then each byte, status first.
void emit(t_midiformat* x, std::initializer_list<t_atom_long> message)
{
    static symbol* const s_midievent = gensym("midievent");
    // Room for three bytes, the longest message the callers pass; a longer one would run past the
    // array.
    atom av[3];
    short n = 0;
    for (t_atom_long b : message)
        atom_setlong(&av[n++], b);
    outlet_anything(x->event, s_midievent, n, av);
    for (t_atom_long b : message)
        outlet_int(x->bytes, b);
}

// Keeps the low 7 bits, so a value out of range wraps rather than being clipped: 128 becomes 0 and
// -1 becomes 127.
t_atom_long data(const atom& a)
{
    return atom_getlong(&a) & 0x7F;
}

// A list of fewer than two elements sends nothing, and elements after the second are ignored.
void pair_message(t_midiformat* x, Status s, long argc, atom* argv)
{
    if (argc >= 2)
        emit(x, {x->status[s], data(argv[0]), data(argv[1])});
}

// A 3-element list with velocity 0 and a release velocity above 0 is a note-off.
void midiformat_note(t_midiformat* x, symbol*, long argc, atom* argv)
{
    // On channel 1 the list 60 0 64 gives 128 60 64, while 60 0 and 60 0 0 both give 144 60 0.
    if (argc == 3 && atom_getlong(&argv[1]) == 0 && atom_getlong(&argv[2]) > 0)
        emit(x, {x->status[NOTE_OFF], data(argv[0]), data(argv[2])});
    else
        pair_message(x, NOTE_ON, argc, argv);
}

void midiformat_list(t_midiformat* x, symbol* s, long argc, atom* argv)
{
    // Lists at the bend inlet come through the proxy to this same method and are dropped here.
    if (proxy_getinlet(x) == 0)
        midiformat_note(x, s, argc, argv);
}

void midiformat_poly(t_midiformat* x, symbol*, long argc, atom* argv)
{
    pair_message(x, POLY, argc, argv);
}

void midiformat_control(t_midiformat* x, symbol*, long argc, atom* argv)
{
    pair_message(x, CONTROL, argc, argv);
}

void midiformat_program(t_midiformat* x, t_atom_long n)
{
    emit(x, {x->status[PROGRAM], n & 0x7F});
}

void midiformat_pressure(t_midiformat* x, t_atom_long n)
{
    emit(x, {x->status[PRESSURE], n & 0x7F});
}

void midiformat_channel(t_midiformat* x, t_atom_long c)
{
    // Channels wrap round in sixteens: 3 turns 144 into 146, 17 acts as 1 and 0 as 16. The
    // subtraction is unsigned so that it cannot overflow.
    for (int i = 0; i < STATUS_COUNT; ++i)
        x->status[i] = kStatusBase[i] | static_cast<t_atom_long>((static_cast<t_atom_ulong>(c) - 1) & 15);
}

void bend(t_midiformat* x, t_atom_long lsb, t_atom_long msb)
{
    emit(x, {x->status[BEND], lsb, msb});
}

// A float bend in -1 .. 1 as a 14-bit value centred on 0.
t_atom_long bend_from_float(double f)
{
    // clamp would let NaN through, and lround has no defined result for it.
    if (std::isnan(f))
        f = 0;
    f = std::clamp(f, -1.0, 1.0);
    // The range has one more step below 0 than above, hence two scales: -1 gives -8192, 1 gives
    // 8191 and 0.5 gives 4096.
    return static_cast<t_atom_long>(std::lround(f * (f < 0 ? 8192.0 : 8191.0)));
}

// Converting NaN or a huge double to an integer is undefined, so both are dealt with first. The
// bound of 1e15 fits in 64 bits and lies far outside any bend range, so it does not alter the
// result.
t_atom_long truncated(double f)
{
    if (std::isnan(f))
        return 0;
    return static_cast<t_atom_long>(std::clamp(std::trunc(f), -1e15, 1e15));
}

void bend_int(t_midiformat* x, t_atom_long v)
{
    if (x->hires == 1) {
        // In this mode whole numbers can reach only the ends and the centre: 5 is clamped to 1 and
        // sent as 8191.
        const t_atom_long b = bend_from_float(static_cast<double>(v));
        // The low byte needs no offset, because 8192 is a multiple of 128 and leaves the low 7
        // bits alone. A bend of 0 gives bytes 0 and 64, 8191 gives 127 and 127.
        bend(x, b & 0x7F, ((b + 8192) >> 7) & 0x7F);
    } else if (x->hires == 2) {
        // Limits v to -8192 .. 8191, so that v + 8192 stays within 0 .. 16383 and its high part
        // needs no mask. For example, -1 gives 127 and 63.
        v = std::min<t_atom_long>(v, 8191);
        if (v < -8191)
            v = -8192;
        bend(x, v & 0x7F, (v + 8192) >> 7);
    } else {
        // The value is the high byte alone, clipped rather than wrapped: 64 is the centre and 200
        // is sent as 127.
        bend(x, 0, std::clamp<t_atom_long>(v, 0, 127));
    }
}

void midiformat_int(t_midiformat* x, t_atom_long n)
{
    if (proxy_getinlet(x) == kBendInlet)
        bend_int(x, n);
}

void midiformat_float(t_midiformat* x, double f)
{
    if (proxy_getinlet(x) != kBendInlet)
        return;
    // Only this mode needs the fraction, so the float is scaled before any rounding. The other
    // modes cut it off: 64.9 bends like 64.
    if (x->hires == 1) {
        const t_atom_long b = bend_from_float(f);
        bend(x, b & 0x7F, ((b + 8192) >> 7) & 0x7F);
    } else {
        bend_int(x, truncated(f));
    }
}

void midiformat_assist(t_midiformat* x, void*, long m, long a, char* s)
{
    // The bend inlet has no fixed text, as its wording depends on "hires"; the null must not reach
    // snprintf, so that index is tested first.
    static const char* const inlets[] = {" Note-on or Note-off (list: Pitch, Velocity)",
                                         " Poly Key Pressure (list: Key, Value)",
                                         " Control Change (list: Controller Number, Value)",
                                         " Program Change",
                                         " After Touch",
                                         nullptr,
                                         " Set MIDI Channel"};
    const char* text = "";
    if (m == kiv::objects::kAssistInlet) {
        if (a == kBendInlet)
            text = kiv::objects::pitchbend_assist(x->hires);
        else if (a >= 0 && a < 7)
            text = inlets[a];
    } else {
        text = a == 0 ? " MIDI Message Output" : "midievent Message Output";
    }
    std::snprintf(s, kiv::objects::kAssistSize, "%s", text);
}

// Every inlet but the left one is cold only in name: each builds its own message.
void midiformat_inletinfo(t_midiformat*, void*, long a, char* t)
{
    *t = a == 6 ? 1 : 0;
}

kivclass* make_midiformat_class();

void* midiformat_new(symbol*, long argc, atom* argv)
{
    auto* x = static_cast<t_midiformat*>(object_alloc(kiv::objects::box_class<make_midiformat_class>()));
    if (!x)
        return nullptr;
    // Counts only the arguments before the first attribute, so "@hires 1" alone is not taken for a
    // channel.
    const long plain = attr_args_offset(static_cast<short>(argc), argv);
    const t_atom_long channel = plain >= 1 ? atom_getlong(argv) : 0;
    // An argument outside 1 .. 16 falls back to channel 1, unlike a number in the channel inlet,
    // which wraps.
    midiformat_channel(x, channel >= 1 && channel <= 16 ? channel : 1);
    // Made first, so it ends up as the right outlet.
    x->event = outlet_new(x, nullptr);
    x->bytes = outlet_new(x, nullptr);
    // Right to left, each at the front of the list.
    intin(x, 7);
    // A proxy rather than intin, so that floats reach the box too; it stores the inlet number that
    // the int, float and list methods ask for.
    x->proxy = proxy_new(x, kBendInlet, &x->inletnum);
    intin(x, 5);
    intin(x, 4);
    // A list here arrives as "in3" and the next one's as "in2", the names under which the control
    // and poly methods are added.
    c_inlet_new(x, x, gensym("list"), gensym("in3"));
    c_inlet_new(x, x, gensym("list"), gensym("in2"));
    attr_args_process(x, static_cast<short>(argc), argv);
    return x;
}

void midiformat_free(t_midiformat* x)
{
    // A proxy is not freed along with the box's ordinary inlets, so the box has to do it.
    if (x->proxy)
        object_free(x->proxy);
}

kivclass* make_midiformat_class()
{
    kivclass* c = class_new("midiformat", as_method(&midiformat_new), as_method(&midiformat_free),
                            sizeof(t_midiformat), nullptr, atomtype_gimme, 0);
    if (!c)
        return nullptr;
    add_method(c, &midiformat_list, "list", atomtype_gimme);
    add_method(c, &midiformat_note, "in1", atomtype_gimme);
    add_method(c, &midiformat_poly, "in2", atomtype_gimme);
    add_method(c, &midiformat_control, "in3", atomtype_gimme);
    add_method(c, &midiformat_program, "in4", atomtype_long);
    add_method(c, &midiformat_pressure, "in5", atomtype_long);
    add_method(c, &midiformat_channel, "in7", atomtype_long);
    add_method(c, &midiformat_int, "int", atomtype_long);
    add_method(c, &midiformat_float, "float", atomtype_float);
    add_method(c, &midiformat_assist, "assist", atomtype_cant);
    add_method(c, &midiformat_inletinfo, "inletinfo", atomtype_cant);
    kiv::objects::add_hires_attr(c, "char", offsetof(t_midiformat, hires));
    return c;
}

}  // namespace

namespace kiv::objects {

void midiformat_initclass()
{
    box_class<make_midiformat_class>();
}

}  // namespace kiv::objects
