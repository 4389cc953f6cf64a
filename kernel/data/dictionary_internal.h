// Layout and shared helpers of the dictionary.
#pragma once

#include <atomic>
#include <cstdint>

#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/hashtab.h"
#include "kiv/linklist.h"
#include "kiv/systhread.h"

struct _dictionary {
    object ob;
    // Key symbol -> its _dictionary_entry (the table never frees the entry's value).
    t_hashtab* table;
    // The same entries in insertion order; removing an element frees its entry.
    t_linklist* entries;
    // Recursive.
    t_systhread_mutex lock;
    // 0: no operation takes the lock (the transaction lock excepted).
    std::atomic<uint8_t> locking;
};

struct _dictionary_entry {
    object ob;
    symbol* key;
    atom value;
    t_atom_long flags;
};

struct _atomarray;

namespace kiv::data {

kivclass* dictionary_class();
kivclass* dictionary_entry_class();

// Symbols the dictionary tests classes and calls methods by, made once.
struct dictionary_symbols {
    symbol* atomarray;
    symbol* dictionary;
    symbol* prototype;
    symbol* getatoms;
    symbol* copyatoms;
    symbol* getptr;
    symbol* string;
    symbol* attr_offset_array;
    symbol* nobox;
    symbol* clipboard;
    symbol* fromdictionary;
    symbol* entry_new;
};
const dictionary_symbols& dict_syms();

// Takes the dictionary's lock when its locking switch is on, and releases what it took.
class dict_lock {
public:
    explicit dict_lock(t_dictionary* d);
    ~dict_lock();
    dict_lock(const dict_lock&) = delete;
    dict_lock& operator=(const dict_lock&) = delete;

private:
    t_systhread_mutex held_ = nullptr;
};

// With the lock held: the entry of key, or null (also without a hash table).
t_dictionary_entry* find_entry(t_dictionary* d, symbol* key);

// True when flags leave an object value to someone else (0x1 or 0x2).
inline bool flags_reference(t_atom_long flags)
{
    return (flags & (DICTIONARY_FLAG_REFERENCE | DICTIONARY_FLAG_DATA)) != 0;
}

// The object of an object atom that is a live object of the class named cls, else null.
void* atom_object_of_class(const atom* a, symbol* cls);
// The atom array held by a, or null.
_atomarray* atom_atomarray(const atom* a);
// True when a holds a live string object.
bool atom_is_string(const atom* a);

// Turns a string object held in a into the symbol of its text; the string is freed when owned.
void convert_string_atom(atom* a, bool owned);

// Releases an entry's value as its flags say (owned objects, memory blocks); nothing else.
void release_value(const atom& value, t_atom_long flags);

// With the lock held: the atoms of e's value, as dictionary_getatoms_ext2 gives them.
void entry_atoms(t_dictionary_entry* e, bool convert, bool expand, long* ac, atom** av);

// Slot count of the dictionary's table (0 without one).
t_atom_long dictionary_slotcount(t_dictionary* d);

// Makes a new empty table of slotcount slots and entry list for d (locking on); false when the
// table cannot be made (d then has none).
bool install_storage(t_dictionary* d, t_atom_long slotcount);
// Discards d's table (values forgotten) and frees its entry list (owned values freed).
void discard_storage(t_dictionary* d);

}  // namespace kiv::data
