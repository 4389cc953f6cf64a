// The kernel's test classes "obex_tester" and "obex_tester_subclass" ("nobox"): one method
// of every argument kind and attributes of every storage kind. Nothing in the system makes
// instances; whoever tests the kernel makes them by name.
#pragma once

#include <cstddef>

#include "kiv/class.h"

struct t_obex_tester {
    object ob;
    void* obex;
    char attrchar;
    t_atom_long attrint;
    float attrfloat;
    symbol* attrsym;
    t_atom_long attrintarray[4];
    atom attratomarray[4];
};

struct t_obex_tester_subclass {
    t_obex_tester base;
    t_atom_long anotherattrint;
};

extern "C" {

// Start-up step (from obex_init, after the attribute classes exist): makes and registers
// both classes; idempotent. 0, or -1 when a class cannot be made.
t_kiv_err obex_tester_initclass(void);

}

namespace kiv::objects {

// The "obex_tester" class (null before obex_tester_initclass).
kivclass* obex_tester_class();
// Makes and registers "obex_tester_subclass" from the registered "obex_tester". 0 or -1.
t_kiv_err obex_tester_subclass_initclass(kivclass* superclass);

}  // namespace kiv::objects
