// A minimal coll: the shared data of a name (entries with integer or symbol keys, bound to the
// name's binding slot) and a "coll" box that stores entries into it.
#pragma once

#include <vector>

#include "kiv/kernel.h"

enum {
    COLL_ENTRY_INT_KEY = 0x1,
    COLL_ENTRY_SYM_KEY = 0x2
};

struct t_coll_entry {
    long flags;
    t_atom_long int_key;
    symbol* sym_key;
    std::vector<atom> atoms;
};

struct t_coll_data {
    object ob;
    symbol* name;
    std::vector<t_coll_entry>* entries;  // in the coll's order
    long holders;
};

namespace kiv::objects {

void coll_init();
// The shared data bound to the name, checked by class; null otherwise.
t_coll_data* coll_data_of(symbol* name);
// Stores the atoms under the key (an integer or a symbol), replacing an entry with that key.
void coll_store(t_coll_data* data, const atom& key, long ac, const atom* av);

}  // namespace kiv::objects
