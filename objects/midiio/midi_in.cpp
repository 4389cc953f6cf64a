// The channel input classes: notein, ctlin, polyin (two data bytes) and bendin, touchin,
// pgmin (one).
#include <cstring>

#include "boxes/box_common.h"
#include "common/method_cast.h"
#include "midiio/midiio_internal.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace kiv::midi {
namespace {

// Turns a hub's "input" message into outlet values for the channel input classes. in_new settles
// the filter and the channel, binds the port, then creates just the outlets that are needed: no
// channel outlet when a valid channel was given, no middle one when a number is filtered. input
// relies on this: it tests the port, the number and the channel, and sends from right to left.
const char* const kPortInlet[] = {" port Message Sets MIDI Input Port/Device", nullptr};
const char* const kNoteOut[] = {" Pitch", " Velocity", " MIDI Channel", nullptr};
const char* const kCtlOut[] = {" Controller Value", " Controller Number", " MIDI Channel", nullptr};
const char* const kPolyOut[] = {" Key Pressure", " Key Number", " MIDI Channel", nullptr};
const char* const kBendOut[] = {" Pitch Bend Amount", " MIDI Channel", nullptr};
const char* const kTouchOut[] = {" After Touch", " MIDI Channel", nullptr};
const char* const kPgmOut[] = {" Program Change", " MIDI Channel", nullptr};

// Positions matter: the code tests for entries 1, 2 and 5 by address or index, and g_classes runs
// parallel to the table.
const ClassInfo kInClasses[] = {
    {"notein", Kind::in_two, "##stdin_notein##", 0, 0, false, false, kPortInlet, kNoteOut},
    {"ctlin", Kind::in_two, "##stdin_ctlin##", 0, 0, false, false, kPortInlet, kCtlOut},
    {"polyin", Kind::in_two, "##stdin_polyin##", 0, 0, false, false, kPortInlet, kPolyOut},
    {"bendin", Kind::in_one, "##stdin_bendin##", 0, 0, false, false, kPortInlet, kBendOut},
    {"touchin", Kind::in_one, "##stdin_touchin##", 0, 0, false, false, kPortInlet, kTouchOut},
    {"pgmin", Kind::in_one, "##stdin_pgmin##", 0, 0, false, false, kPortInlet, kPgmOut},
};

kivclass* g_classes[6];

// 128 stands for number 0; any other value outside 0 to 127 gives -1, which means no filter. So 64
// gives 64 and 200 gives -1.
t_atom_long filter_of(t_atom_long n)
{
    if (n == 128)
        return 0;
    return n >= 0 && n < 128 ? n : -1;
}

// Whether the channel passes an object without a channel outlet.
bool channel_passes(const t_midiobj* x, t_atom_long channel)
{
    // Reduces the object's own channel to its place within 16: 19 gives 2, which passes incoming
    // channel 3. Adding 16 keeps the result from going negative when x->channel is 0.
    return (channel - 1) == ((x->channel - 1) % 16 + 16) % 16;
}

void input(t_midiobj* x, symbol*, long ac, atom* av)
{
    if (ac < 3 || !x->enabled)
        return;
    const bool two = ac >= 4;
    auto* port = static_cast<t_midiportinfo*>(atom_getobj(av));
    t_atom_long channel = atom_getlong(av + ac - 1);
    if (x->port) {
        if (port != x->port)
            return;
        // Makes the channel relative to the bound port: 19 on a port with offset 16 becomes 3.
        channel -= port->in.channel_offset;
    } else if (two && (x->mode != 1 || x->raw)) {
        return;
    }
    const t_atom_long b1 = atom_getlong(av + 1);
    if (!two) {
        if (x->chanout)
            outlet_int(x->chanout, channel);
        else if (!channel_passes(x, channel))
            return;
        t_atom_long value = b1;
        // Programs arrive as 0 to 127 and leave as 1 to 128 unless the box is zero-based.
        if (x->info == &kInClasses[5] && !x->zerobased)
            ++value;
        outlet_int(x->left, value);
        return;
    }
    const t_atom_long b2 = atom_getlong(av + 2);
    if (x->filter == -1) {
        if (x->chanout)
            outlet_int(x->chanout, channel);
        else if (!channel_passes(x, channel))
            return;
        // Order 0 (notein) sends velocity in the middle and pitch last; order 1 sends the number
        // in the middle and the value last.
        outlet_int(x->middle, x->order ? b1 : b2);
        outlet_int(x->left, x->order ? b2 : b1);
        return;
    }
    if (b1 != x->filter)
        return;
    if (x->chanout)
        outlet_int(x->chanout, channel);
    else if (channel != x->channel)
        return;
    outlet_int(x->left, b2);
}

// A negative number lifts the filter only in a box created without one, because the middle outlet
// that input then uses exists just there.
void ctlin_set(t_midiobj* x, t_atom_long n)
{
    if (n >= 0)
        x->filter = n > 127 ? 127 : n;
    else if (x->everyone)
        x->filter = -1;
}

void* in_new(symbol* s, long ac, atom* av)
{
    MidiArgs a;
    t_midiobj* x = midiobj_alloc(s, kInClasses, g_classes, 6, 1, ac, av, &a);
    if (!x)
        return nullptr;
    const ClassInfo* info = x->info;
    const bool filtered = info == &kInClasses[1] || info == &kInClasses[2];
    t_atom_long channel = a.n1;
    x->filter = -1;
    if (filtered) {
        const bool port_given = a.savedname != nullptr;
        if (info == &kInClasses[2] && port_given) {
            channel = a.n1;  // polyin with a port: every key
        } else {
            x->filter = a.count >= 1 ? filter_of(a.n1) : -1;
            channel = a.count >= 2 ? a.n2 : 0;
        }
    }
    x->everyone = x->filter == -1;
    x->order = filtered ? 1 : 0;
    midicommon_setup(x, a, channel, 1);
    // Tests the channel asked for, since set-up may have moved x->channel into the port's block or
    // set it to 0.
    const bool has_channel = channel >= 1 && channel <= sysmidi_inchans();
    if (!has_channel)
        x->chanout = intout(x);
    if (info->kind == Kind::in_two && x->filter == -1)
        x->middle = intout(x);
    x->left = intout(x);
    // Runs after set-up so that an attribute such as name replaces the binding made there.
    attr_args_process(x, static_cast<short>(ac), av);
    return x;
}

}  // namespace

void in_class_init(const char* name)
{
    for (int i = 0; i < 6; ++i) {
        if (std::strcmp(kInClasses[i].name, name) != 0)
            continue;
        kivclass* c = midiobj_class_new(kInClasses[i], as_method(&in_new));
        add_method(c, &input, "input", atomtype_gimme);
        if (i == 1)
            add_method(c, &ctlin_set, "set", atomtype_long);
        if (i == 5)
            add_zerobased_attr(c);
        midiobj_class_register(c, true);
        g_classes[i] = c;
    }
}

}  // namespace kiv::midi
