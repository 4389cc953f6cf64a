// Port-setting messages of the layer: letters, offsets, enable and mapping flags, and the
// port information lists.
#include <mutex>

#include "common/method_cast.h"
#include "midiports/sysmidi_internal.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace kiv::midi {
namespace {

// Handles the messages that change or report the settings of a port. The port is found by index or
// by name, its record is changed through a few shared helpers, and most changes are followed by
// sysmidi_updateobjects so that the MIDI objects can follow. The exported functions at the end
// hold the actual writes of the enable and mapping flags, and keep the layer's count of mapped
// output ports in step with them.
bool is_input(symbol* direction)
{
    return direction == sym_innum();
}

// Setting messages do nothing while no driver is loaded.
bool can_set(t_sysmidi* x)
{
    return !x->layer->drivers.empty();
}

void set_abbrev(t_sysmidi* x, t_midiportinfo* p, long isinput, long letter)
{
    // Objects are told only when the letter was accepted. port_setabbrev refuses a non-zero letter
    // that another port of the same direction holds.
    if (p && port_setabbrev(p, isinput, letter))
        sysmidi_updateobjects(p, isinput);
}

void set_offset(t_sysmidi* x, t_midiportinfo* p, long isinput, long offset)
{
    if (!p)
        return;
    p->in.channel_offset = offset;
    sysmidi_updateobjects(p, isinput);
}

void abbrev(t_sysmidi* x, symbol* dir, t_atom_long index, t_atom_long letter)
{
    // Any direction other than "innum" selects the output ports, since is_input tests for that one
    // symbol.
    if (can_set(x))
        set_abbrev(x, sysmidi_indextoport(static_cast<long>(index), is_input(dir)), is_input(dir), static_cast<long>(letter));
}

void offset(t_sysmidi* x, symbol* dir, t_atom_long index, t_atom_long value)
{
    if (can_set(x))
        set_offset(x, sysmidi_indextoport(static_cast<long>(index), is_input(dir)), is_input(dir), static_cast<long>(value));
}

void portabbrev(t_sysmidi* x, symbol* dir, symbol* name, t_atom_long letter)
{
    if (can_set(x))
        set_abbrev(x, sysmidi_nametoport(name, is_input(dir)), is_input(dir), static_cast<long>(letter));
}

void portoffset(t_sysmidi* x, symbol* dir, symbol* name, t_atom_long value)
{
    if (can_set(x))
        set_offset(x, sysmidi_nametoport(name, is_input(dir)), is_input(dir), static_cast<long>(value));
}

// (name, on, [is-output]) -> the port and its direction.
t_midiportinfo* named_port(long ac, atom* av, long* isinput, long* on)
{
    // The third atom is optional and its sense is reversed: non-zero means output, and leaving it
    // out means input. With the atoms name 1 1, on becomes 1 and isinput becomes 0. Neither is
    // written when this check fails, so callers set their own starting values.
    if (ac < 2 || atom_gettype(av) != atomtype_symbol)
        return nullptr;
    *isinput = !(ac > 2 && atom_getlong(av + 2) != 0);
    *on = atom_getlong(av + 1) != 0;
    return sysmidi_nametoport(atom_getsym(av), *isinput);
}

void portenable(t_sysmidi* x, symbol*, long ac, atom* av)
{
    long isinput = 1, on = 0;
    // With no driver loaded, p is null and the arguments are not even parsed.
    t_midiportinfo* p = can_set(x) ? named_port(ac, av, &isinput, &on) : nullptr;
    if (!p)
        return;
    sysmidi_doportenable(p, on);
    sysmidi_updateobjects(p, isinput);
}

void mappingenable(t_sysmidi* x, symbol*, long ac, atom* av)
{
    long isinput = 1, on = 0;
    t_midiportinfo* p = can_set(x) ? named_port(ac, av, &isinput, &on) : nullptr;
    if (!p)
        return;
    sysmidi_domappingenable(p, on, isinput);
    sysmidi_updateobjects(p, isinput);
}

void enable_nth(t_sysmidi* x, long isinput, t_atom_long index, t_atom_long on)
{
    if (!can_set(x))
        return;
    // Only the flag is set and the driver told; unlike portenable, this path does not call
    // sysmidi_updateobjects. An index without a port is ignored.
    if (t_midiportinfo* p = sysmidi_indextoport(static_cast<long>(index), isinput))
        sysmidi_doportenable(p, on != 0);
}

void inenable(t_sysmidi* x, t_atom_long index, t_atom_long on)
{
    enable_nth(x, 1, index, on);
}

void outenable(t_sysmidi* x, t_atom_long index, t_atom_long on)
{
    enable_nth(x, 0, index, on);
}

// The message is accepted and has no effect.
void driverselect(t_sysmidi*, symbol*, long, atom*) {}

void portinfo(t_sysmidi* x, long isinput, const char* selector, symbol* name, symbol* receiver)
{
    t_midiportinfo* p = sysmidi_nametoport(name, isinput);
    if (!p) {
        error("sysmidi: %s: no port %s", selector, name->name);
        return;
    }
    // The reply has a fixed layout of eight atoms that receivers read by position: name, driver,
    // id, letter, channel offset, enabled, created, mapping. A port without a driver still fills
    // the second place, with an empty symbol.
    atom av[8];
    atom_setsym(av, p->name);
    atom_setsym(av + 1, p->driver ? reinterpret_cast<t_sysmididriver*>(p->driver)->name : gensym(""));
    atom_setlong(av + 2, p->id);
    atom_setlong(av + 3, p->abbrev);
    atom_setlong(av + 4, p->in.channel_offset);
    atom_setlong(av + 5, p->enabled);
    atom_setlong(av + 6, p->created);
    atom_setlong(av + 7, p->mapping);
    // The answer goes to whatever object is bound to the receiver symbol; if none is, it is
    // dropped without an error.
    if (auto* target = static_cast<object*>(receiver->binding))
        typedmess(target, gensym("infolist"), 8, av);
}

void inportinfo(t_sysmidi* x, symbol* name, symbol* receiver)
{
    portinfo(x, 1, "inportinfo", name, receiver);
}

void outportinfo(t_sysmidi* x, symbol* name, symbol* receiver)
{
    portinfo(x, 0, "outportinfo", name, receiver);
}

}  // namespace

void add_port_messages(kivclass* c)
{
    class_addmethod(c, as_method(&abbrev), "abbrev", atomtype_symbol, atomtype_long, atomtype_long, 0);
    class_addmethod(c, as_method(&offset), "offset", atomtype_symbol, atomtype_long, atomtype_long, 0);
    class_addmethod(c, as_method(&portabbrev), "portabbrev", atomtype_symbol, atomtype_symbol, atomtype_long, 0);
    class_addmethod(c, as_method(&portoffset), "portoffset", atomtype_symbol, atomtype_symbol, atomtype_long, 0);
    // These two take a free-form list because their third argument is optional, while the typed
    // messages around them have a fixed number of arguments.
    add_method(c, &portenable, "portenable", atomtype_gimme);
    add_method(c, &mappingenable, "mappingenable", atomtype_gimme);
    class_addmethod(c, as_method(&inenable), "enable", atomtype_long, atomtype_long, 0);
    class_addmethod(c, as_method(&outenable), "outenable", atomtype_long, atomtype_long, 0);
    add_method(c, &driverselect, "driverselect", atomtype_gimme);
    class_addmethod(c, as_method(&inportinfo), "inportinfo", atomtype_symbol, atomtype_symbol, 0);
    class_addmethod(c, as_method(&outportinfo), "outportinfo", atomtype_symbol, atomtype_symbol, 0);
}

}  // namespace kiv::midi

using namespace kiv::midi;

extern "C" {

KIV_EXPORT long sysmidi_has_outgoing_mapping(void)
{
    Layer* l = layer();
    return l && l->mapping_out > 0 ? 1 : 0;
}

KIV_EXPORT void sysmidi_domappingenable(t_midiportinfo* port, long on, long isinput)
{
    Layer* l = layer();
    if (!port || !l)
        return;
    // Any non-zero value becomes 1, so the comparison with the stored flag holds. Switching a
    // mapped output on again with 5 gives 1 against 1 and leaves the count alone; without that
    // test, repeated messages would make mapping_out drift.
    const char now = on ? 1 : 0;
    // Only listed ports count: a record kept for an absent port is counted when the port
    // appears and takes its settings.
    if (!isinput && now != port->mapping && is_listed(*l, port, isinput))
        l->mapping_out += now ? 1 : -1;
    port->mapping = now;
}

KIV_EXPORT void sysmidi_doportenable(t_midiportinfo* port, long on)
{
    if (!port)
        return;
    // The old value is read before the store, because the driver is handed the previous state and
    // can read the new one from the port. It is called even when the two are equal.
    const char was = port->enabled;
    // The atomic store lets other threads read the flag at the same time. Being relaxed, it puts
    // no order on other data.
    __atomic_store_n(&port->enabled, static_cast<char>(on ? 1 : 0), __ATOMIC_RELAXED);
    if (port->driver && object_getmethod(port->driver, gensym("portenable")))
        object_method(port->driver, gensym("portenable"), port, reinterpret_cast<void*>(static_cast<t_ptr_int>(was)));
}

KIV_EXPORT void sysmidi_updateobjects(t_midiportinfo* port, long isinput)
{
    notify_objects("updateobjects", port, isinput);
}

}  // extern "C"
