// Layout and shared helpers of the dictionary.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/hashtab.h"
#include "kiv/linklist.h"
#include "kiv/systhread.h"
#include "dictionary/dictionary_nesting.h"

namespace kiv::data {
class key_index;
}

struct _dictionary {
    object ob;
    // Key symbol -> its _dictionary_entry (the table never frees the entry's value). Null until
    // made by dictionary_table (published atomically); small dictionaries scan `entries` instead.
    t_hashtab* table;
    // The same entries in insertion order; removing an element frees its entry.
    t_linklist* entries;
    // Recursive.
    t_systhread_mutex lock;
    // 0: no operation takes the lock (the transaction lock excepted).
    std::atomic<uint8_t> locking;
    // Set when the table could not be made: every lookup then answers absent, every store fails.
    std::atomic<uint8_t> table_failed;
    // Under the lock: set once the entries passed kTableThreshold since the storage was
    // installed (the point from which a resize reorders the table as a made one).
    uint8_t table_due;
    // Slot count the table is made with (as asked; the table rounds it).
    t_atom_long slots_asked;
    // Owned; kept beside the table once there are many keys, null otherwise (see dictionary_index.h).
    kiv::data::key_index* index;
    // Which containers hold it and which it holds (data/dictionary_nesting.cpp); null for none.
    void* nesting;
    // Snapshots of it being read (dictionary/dictionary_snapshot.h).
    std::atomic<int32_t> readers;
    // What it let go of while snapshots were read, freed when the last one ends; under the
    // lock, null for nothing.
    std::vector<void*>* deferred;
};

// Instances of a tiny class: entries have no inlets, outlets or obex.
struct _dictionary_entry {
    object_tiny ob;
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

// Entry count above which lookups go through a key index (dictionary_index.h); up to it, they
// scan the entries. The hash table is made only when someone needs it (dictionary_table), or
// by a store past kEagerTableThreshold.
inline constexpr t_atom_long kTableThreshold = 12;
inline constexpr t_atom_long kEagerTableThreshold = 64;

// With the lock held (or the dictionary read-only): d's table, made now from the entries in
// insertion order when it was not made yet; null when it cannot be made. Everything that hands
// out or observes the table (its slot order, its clients) goes through here.
t_hashtab* dictionary_table(t_dictionary* d);
// d's table if already made, else null; never makes it.
t_hashtab* made_table(t_dictionary* d);

// With the lock held: the entry of key, or null (also when the table could not be made).
t_dictionary_entry* find_entry(t_dictionary* d, symbol* key);
// With the lock held: the number of entries (0 when the table could not be made).
t_atom_long entry_count(t_dictionary* d);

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
// Releases nested past a fixed depth wait for the release at that depth, so that nested values
// of any depth take no deeper stack.
void release_value(const atom& value, t_atom_long flags);

// dictionary_appendatom_flags without the loop test, for new values: the JSON reader's, and
// clones, which lead back to d through shared references at most.
t_kiv_err store_fresh_value(t_dictionary* d, symbol* key, const atom* value, t_atom_long flags);

// With the lock held: the atoms of e's value, as dictionary_getatoms_ext2 gives them.
void entry_atoms(t_dictionary_entry* e, bool convert, bool expand, long* ac, atom** av);

// Slot count of the dictionary's table, made or to be made (0 when it could not be made).
t_atom_long dictionary_slotcount(t_dictionary* d);
// Sets the slot count of d's table (resized when made, else made with it later); -1 on failure.
t_kiv_err dictionary_setslotcount(t_dictionary* d, t_atom_long slotcount);

// The dictionary or atom array an entry's value (with its flags) holds: none or one. A value
// leaving its entry is not looked at (a referenced object may have been freed).
inline kiv::data::held_containers value_containers(const atom& value, t_atom_long flags, bool leaving = false)
{
    kiv::data::held_containers h;
    if (flags & DICTIONARY_FLAG_MEMORY)
        return h;
    if (leaving)
        h.add_leaving(value);
    else
        h.add(value);
    return h;
}

// The dictionaries and atom arrays held by the entries of a list (locked by the caller).
kiv::data::held_containers entry_containers(t_linklist* entries);

// With the lock held: when snapshots of d are being read, o (an object d lets go of: a value,
// an entry, an entry list) waits in d's deferred list to be freed when the last one ends, and
// the result is true; otherwise the caller frees it once the lock is released.
bool defer_free(t_dictionary* d, void* o);
// With the lock held: starts one snapshot's reading of d.
void begin_reading(t_dictionary* d);
// Ends one snapshot's reading of d, freeing what waited for the last one.
void end_reading(t_dictionary* d);

// Gives d a new empty entry list and a table of slotcount slots to be made when needed (at once
// for more slots than the default); false when the table cannot be made (d then has none).
bool install_storage(t_dictionary* d, t_atom_long slotcount);
// A dictionary's table, key index and entry list taken out of it, freed when this goes (the
// table forgets the values, the list frees the owned ones): after the dictionary's lock is
// released, so that no nested value is freed, and no lock of one taken, while it is held.
class detached_storage {
public:
    detached_storage() = default;
    detached_storage(detached_storage&& other) noexcept;
    detached_storage& operator=(detached_storage&& other) noexcept;
    detached_storage(const detached_storage&) = delete;
    detached_storage& operator=(const detached_storage&) = delete;
    ~detached_storage() { free(); }
    // With the lock held: the entry list (and with it the values) waits for the snapshots of d
    // being read, if any (see defer_free).
    void wait_for_readers(t_dictionary* d);

private:
    friend detached_storage detach_storage(t_dictionary* d);
    void free();

    t_hashtab* table_ = nullptr;
    kiv::data::key_index* index_ = nullptr;
    t_linklist* entries_ = nullptr;
};

// With the lock held: takes d's storage out (d is left with none); the caller drops the links
// of the values (data/dictionary_nesting.h).
detached_storage detach_storage(t_dictionary* d);
// With the lock held: empties d (a new entry list, the default slot count) and returns what it
// held, to be freed once the lock is released.
detached_storage clear_storage(t_dictionary* d);
// With both dictionaries locked: exchanges their entries, tables and table states.
void swap_storage(t_dictionary* a, t_dictionary* b);

}  // namespace kiv::data
