// The symbol table inside the kernel: static cells, table set-up, counting and helpers.
#pragma once

#include <stddef.h>

#include "kiv/symbol.h"
#include "kiv/systhread.h"

KIV_BEGIN_C

// Index of each static cell in st, in table order; symst_ (the empty name) is last.
enum symtab_static_index {
#define KIV_STATIC_SYMBOL(id, text) symst_##id,
#define KIV_STATIC_SYMBOL_NAMED(id, text) symst_##id,
#include "symbols/static_symbols.def"
    symst_count
};

// The static cells, built into the program; found before any dynamic symbol.
extern symbol st[symst_count];

// The static symbol of an id from static_symbols.def, without a lookup: KIV_STATIC_SYM(kiv).
#define KIV_STATIC_SYM(id) (&st[symst_##id])

// Number of slots of the static open-addressing table and of the dynamic chain heads.
#define SYMTAB_STATIC_SLOTS 1973
#define SYMTAB_DYNAMIC_CHAINS 32749
// Longest stored name in bytes, without its terminating zero; longer texts are cut.
#define SYMTAB_MAX_NAME 32767

// The table mutex: taken only to make a new symbol (and to count); made on first use.
extern t_systhread_mutex g_symtab_critical;

// Hash of at most 16 characters (signed), 64-bit wrapping; "obj:" names of 17 or more
// characters are hashed on their last 16.
t_atom_ulong rawhash(const char* text);

// Creates the tables once (kernel start-up calls it; gensym calls it first when needed).
// 0, or -4 when a table cannot be had (a later call tries again).
long symtab_init(void);

// Points the named ps_ pointers at their static cells.
void symbols_init(void);

// The symbol of a text when gensym has made it already, else null; never makes one (names
// from outside that need not outlive a request are looked up this way).
symbol* gensym_find(const char* text);

// Number of symbols, static and dynamic; also posts the number of static symbols.
long symtab_total(void);

// 1 when a's name sorts before b's name or equals it (byte order), else 0.
long symbol_compare(symbol* a, symbol* b);

// The symbol of s's name without one pair of enclosing double quotes; s when there is none.
symbol* symbol_stripquotes(symbol* s);

// Block source of the table (zeroed kernel memory); tests replace it to fail on purpose.
// Null restores sysmem_newptrclear.
typedef t_ptr (*symtab_block_allocator)(t_ptr_uint size);
void symtab_set_block_allocator(symtab_block_allocator allocator);

KIV_END_C
