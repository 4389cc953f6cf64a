// Kernel-internal parts of inlets and proxies: the records and the per-thread proxy state.
#pragma once

#include "kiv/inlet.h"
#include "objects/obex_container.h"

namespace kiv::objects {

// An inlet has the layout of every inlet-list record (class "inlet", tiny header).
using t_inlet = inlet_shape;

// A proxy (class "proxy", full header).
struct t_proxy {
    object ob;
    t_atom_long* current;  // the owner's word that shows the inlet number during a delivery
    object* owner;
    t_atom_long number;
    method int_fn;
    method bang_fn;
    method float_fn;
    method list_fn;
    symbol* anythingmap;
    t_inlet* inlet;
};

// The "inlet" class, made on first use.
kivclass* inlet_class();
// The "proxy" class, made on first use.
kivclass* proxy_class();

}  // namespace kiv::objects
