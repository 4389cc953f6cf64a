// Kernel-internal parts of global symbols: the binding record class and its table.
#pragma once

#include "kiv/object.h"
#include "kiv/registry.h"

// A binding record (class "globalsymbol"), registered in "nobox" under a unique name so that
// referencing objects can attach to it.
struct t_globalsymbol {
    object ob;
    symbol* name;
    // The class whose objects may bind to this record.
    symbol* classname;
    // Outstanding references.
    t_atom_long refcount;
    // The bound object, or null.
    void* bound;
    void* obex;
};

extern "C" {
// Makes, registers and enters a record (reference count 0) binding the object (or nothing).
t_globalsymbol* globalsymbol_new(symbol* name, symbol* classname, void* bound);
// The class free function: takes the record's key out of the table when it still holds it.
void globalsymbol_free(t_globalsymbol* x);
// The record's name (its "getname" method).
symbol* globalsymbol_getname(t_globalsymbol* x);
}
