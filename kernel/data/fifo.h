// Recent-items list ("fifo"): a bounded, most-recent-first list of unique items (symbols in
// practice). Internal; the list locks each operation, but the steps of an add are separate
// operations, so it is meant for one thread (the main thread).
#pragma once

#include "kiv/linklist.h"
#include "kiv/object.h"

struct t_fifo {
    object ob;
    t_linklist* list;      // newest first
    t_atom_long capacity;  // most items kept
    t_atom_long keep;      // 1: removals never free items
};

// Flags of fifo_symbols_fromatoms.
enum : t_atom_long {
    FIFO_FROMATOMS_UNIQUE = 0x2,      // each symbol goes through fifo_add_unique
    FIFO_FROMATOMS_FIRSTTOLAST = 0x4  // read the atoms first to last (else last to first)
};

extern "C" {

t_fifo* fifo_new(t_atom_long capacity);
// Class destructor: frees the list, never the items.
void fifo_free(t_fifo* x);
t_atom_long fifo_getitemcount(t_fifo* x);
t_atom_long fifo_contains(t_fifo* x, void* item);
// Moves or inserts the item at the front; returns the item dropped to keep the capacity, or null.
void* fifo_add_unique(t_fifo* x, void* item);
// A new block (sysmem_freeptr) of symbol atoms, newest first. An empty list leaves both outputs
// as they are; a failed allocation gives 0 and null.
void fifo_symbols_toatoms_newestfirst(t_fifo* x, t_atom_long* count, atom** atoms);
void fifo_symbols_fromatoms(t_fifo* x, t_atom_long count, atom* atoms, t_atom_long flags);

}
