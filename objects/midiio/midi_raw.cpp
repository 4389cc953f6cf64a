// The byte classes: midiin, xmidiin (every packet but real-time bytes), rtin (real-time
// bytes), sysexin (system-exclusive bytes) and midiout (bytes out one at a time).
#include <cstring>

#include "boxes/box_common.h"
#include "common/method_cast.h"
#include "midiio/midiio_internal.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace kiv::midi {
namespace {

// Moves raw MIDI bytes between ports and the patch. raw_class_init builds the classes picked by
// name from kRawClasses and files each in g_raw_classes under its table index, which raw_new hands
// on when it makes an object. Input objects take a packet through "input" and send its bytes out
// one at a time; the output object turns int, float and list messages into single-byte sends,
// which all pass through send_byte.
const char* const kRawPortInlet[] = {" port Message Sets MIDI Input Port/Device", nullptr};
const char* const kRawOut[] = {" Raw MIDI Messages", nullptr};
const char* const kXRawOut[] = {" Raw MIDI Messages", " Port Name of MIDI Input", nullptr};
const char* const kRtOut[] = {" Incoming MIDI Clock Messages", nullptr};
const char* const kSysexOut[] = {" System-Exclusive Messages", nullptr};

// The order of the rows matters: raw_new and raw_class_init pick out row 1 by its index to give it
// the port outlet and the extra methods. kRawCount must match the number of rows.
const ClassInfo kRawClasses[] = {
    {"midiin", Kind::raw_in, "##midiin_midiin##", 0, 0, false, false, kRawPortInlet, kRawOut},
    {"xmidiin", Kind::raw_in, "##midiin_midiin##", 0, 0, false, false, kRawPortInlet, kXRawOut},
    {"rtin", Kind::raw_in, "##midiin_rtin##", 0, 0, false, false, kRawPortInlet, kRtOut},
    {"sysexin", Kind::raw_in, "##midiin_sysexin##", 0, 0, false, false, kRawPortInlet, kSysexOut},
    {"midiout", Kind::raw_out, nullptr, 0, 0, false, false, kRawOut, nullptr},
};
constexpr int kRawCount = 5;
kivclass* g_raw_classes[kRawCount];

void raw_input(t_midiobj* x, symbol*, long ac, atom* av)
{
    if (ac < 3 || !x->enabled)
        return;
    auto* port = static_cast<t_midiportinfo*>(atom_getobj(av));
    auto* data = static_cast<unsigned char*>(atom_getobj(av + 1));
    const t_atom_long length = atom_getlong(av + 2);
    // With a port chosen, only its packets pass. Without one, mode 1 lets every port through and
    // any other mode drops the packet.
    if (x->port ? port != x->port : x->mode != 1)
        return;
    symbol* name = port ? port->name : nullptr;
    // The name goes out ahead of the bytes and only when it differs from the last one. A packet
    // without a port clears lastport, so the next named port is announced again.
    if (name != x->lastport) {
        x->lastport = name;
        if (x->portout && name && *name->name) {
            atom a;
            atom_setsym(&a, name);
            outlet_anything(x->portout, gensym("port"), 1, &a);
        }
    }
    for (t_atom_long i = 0; data && i < length; ++i)
        outlet_int(x->byteout, data[i]);
}

void lastport(t_midiobj* x)
{
    if (x->portout && x->lastport) {
        atom a;
        atom_setsym(&a, x->lastport);
        outlet_anything(x->portout, gensym("port"), 1, &a);
    }
}

symbol* refpagename(t_midiobj*)
{
    return gensym("xmidiin");
}

void send_byte(t_midiobj* x, t_atom_long v)
{
    if (x->enabled && x->port)
        sysmidi_sendbytes(x->port, 1, static_cast<long>(v), 0, 0);
}

void raw_out_float(t_midiobj* x, double f)
{
    send_byte(x, static_cast<t_atom_long>(f));
}

void out_list(t_midiobj* x, symbol*, long ac, atom* av)
{
    // Only integer atoms are sent: the list 144 60.5 100 sends 144 and 100.
    for (long i = 0; i < ac; ++i)
        if (atom_gettype(av + i) == atomtype_long)
            send_byte(x, atom_getlong(av + i));
}

void info(t_midiobj*)
{
    if (sysmidi_hasdriver())
        sysmidi_listinfo();
}

void* raw_new(symbol* s, long ac, atom* av)
{
    const bool isinput = s != gensym("midiout");
    // No input reaches a half-made object.
    t_critical region = isinput ? scheduler_get_timer_critical(scheduler_fromobject(nullptr)) : nullptr;
    if (region)
        critical_enter(region);
    MidiArgs a;
    t_midiobj* x = midiobj_alloc(s, kRawClasses, g_raw_classes, kRawCount, isinput, ac, av, &a);
    if (x) {
        midicommon_setup(x, a, a.n1, isinput);
        // The port outlet is made before the byte outlet although kXRawOut lists it second, so
        // swapping these two steps would swap the outlets.
        if (x->info == &kRawClasses[1])
            x->portout = outlet_new(x, nullptr);
        if (isinput)
            x->byteout = intout(x);
    }
    // The region is left even when allocation failed, and before the attributes are processed.
    if (region)
        critical_exit(region);
    if (x)
        attr_args_process(x, static_cast<short>(ac), av);
    return x;
}

}  // namespace

void raw_class_init(const char* name)
{
    // xmidiin comes with midiin.
    const bool with_x = std::strcmp(name, "midiin") == 0;
    for (int i = 0; i < kRawCount; ++i) {
        if (std::strcmp(kRawClasses[i].name, name) != 0 && !(with_x && i == 1))
            continue;
        kivclass* c = midiobj_class_new(kRawClasses[i], as_method(&raw_new));
        if (kRawClasses[i].kind == Kind::raw_in) {
            add_method(c, &raw_input, "input", atomtype_gimme);
        } else {
            add_method(c, &send_byte, "int", atomtype_long);
            add_method(c, &raw_out_float, "float", atomtype_float);
            add_method(c, &out_list, "list", atomtype_gimme);
            add_method(c, &info, "info");
        }
        if (i == 1) {
            add_method(c, &lastport, "lastport");
            class_addmethod(c, as_method(&refpagename), "refpagename", atomtype_cant, 0);
        }
        midiobj_class_register(c, false);
        g_raw_classes[i] = c;
    }
}

}  // namespace kiv::midi
