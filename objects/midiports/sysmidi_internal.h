// The MIDI port layer's object: its drivers, the four port lists and the input FIFO.
#pragma once

#include <shared_mutex>
#include <string>
#include <vector>

#include "kiv/kernel.h"
#include "kiv/sysmidi_layer.h"
#include "midififo/packet_fifo.h"

namespace kiv::midi {

// Ports of one direction, in creation order; the list owns its records (kernel blocks).
struct PortList {
    mutable std::shared_mutex lock;
    std::vector<t_midiportinfo*> ports;
};

struct Layer {
    PacketFifo fifo;
    std::vector<t_sysmididriver*> drivers;
    PortList in, out, missing_in, missing_out;
    // Deleted ports, freed with the layer: the packet being handed on and input messages
    // queued for other schedulers may still point at them.
    std::vector<t_midiportinfo*> retired;
    bool opened = false;
    t_atom_long mapping_out = 0;  // output ports with mapping on
};

}  // namespace kiv::midi

struct t_sysmidi {
    object ob;
    kiv::midi::Layer* layer;
};

namespace kiv::midi {

// The instance, or null.
t_sysmidi* instance();
Layer* layer();
PortList& ports(Layer& l, long isinput);
PortList& missing(Layer& l, long isinput);

// Tells the MIDI objects of a direction that a port changed ("inportupdate", "outportupdate")
// or went ("inportdeleted", "outportdeleted").
using t_objects_notifier = void (*)(const char* selector, t_midiportinfo* port, long isinput);
void set_objects_notifier(t_objects_notifier fn);

// Symbols of the layer.
symbol* sym_innum();

// The "nobox" class of the layer.
kivclass* sysmidi_class();
// Sends "updateobjects" or "reassignobjects" (port, is-input) to the instance.
void notify_objects(const char* selector, t_midiportinfo* port, long isinput);

// Driver lookups and calls.
t_sysmididriver* driver_named(symbol* name, bool nocase);
// Sends a message with no arguments to every driver.
void drivers_send(symbol* s);

// The preference file of a driver: name "midi@<name>.txt" with "/" and ".." taken out.
std::string prefs_file_name(symbol* driver);
void prefs_write(t_sysmididriver* d);
void prefs_read(t_sysmididriver* d);
// Whether a driver's preference file is being read ("#MD" bound).
bool reading_prefs();

// Whether the record is in the direction's port list (not a record kept for an absent port).
bool is_listed(Layer& l, const t_midiportinfo* p, long isinput);
// The listed port of that exact name (never a missing record), or null.
t_midiportinfo* listed_port(symbol* name, long isinput);
// Frees a port record.
void port_free(t_midiportinfo* p);
// Sets the abbreviation unless another port of the direction carries that non-zero letter.
bool port_setabbrev(t_midiportinfo* p, long isinput, long letter);

// Message set-up of the class.
void add_port_messages(kivclass* c);
void add_driver_messages(kivclass* c);

}  // namespace kiv::midi
