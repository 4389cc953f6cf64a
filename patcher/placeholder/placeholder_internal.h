// The placeholder records and the ports they grow on demand.
#pragma once

#include <vector>

#include "kiv/jbox.h"
#include "kiv/dictionary.h"

namespace kiv::patcher {

// Proxy inlets a placeholder made, freed with it.
struct PlaceholderPorts {
    std::vector<void*> proxies;
    t_atom_long current = 0;
};

struct t_jbogus {
    object ob;
    PlaceholderPorts* ports;
};

struct t_juibogus {
    t_jbox box;
    symbol* realclass;
    t_dictionary* clone;
    PlaceholderPorts* ports;
};

// jpatcher_makejuibogus posting `why` in place of "no such object" (that when null).
t_jbox* make_placeholder_box(struct _jpatcher* p, t_dictionary* d, symbol* classname, const char* why);

kivclass* jbogus_class();
kivclass* juibogus_class();

// The port store of a placeholder object (made on first use), or null for other objects.
PlaceholderPorts* placeholder_ports(object* o);
void free_placeholder_ports(PlaceholderPorts*& ports);

}  // namespace kiv::patcher
