// Layout and shared helpers of the hash table.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "kiv/class.h"
#include "kiv/hashtab.h"

struct _hashtab {
    object ob;
    t_atom_long slotcount;
    // slotcount slot lists, each null until the first store into it, after the table's entry
    // count in one kernel memory block made on the first store (see slot_count_of).
    t_linklist** slots;
    std::atomic<t_atom_long> flags;
    std::atomic<std::int32_t> readonly;  // 0 or 1
    // Slot lists made (non-null slots), so that passes over every list can stop early.
    std::atomic<std::int32_t> lists;
    // The info record when the table is an object's obex (freed with the table), else null.
    std::atomic<void*> spare;
};

namespace kiv::data {

kivclass* hashtab_class();
kivclass* hashtab_entry_class();

// Class set-up (linklist_class.cpp runs it for all three container classes): the records are
// made and published first, then methods are added, then the classes are registered.
void ensure_container_classes();
bool make_hashtab_records();
void add_hashtab_methods();
void register_hashtab_classes();

// A new table with tail bytes (not cleared) after it in the same block, at hashtab_tail;
// null when it cannot be made.
t_hashtab* hashtab_new_tail(t_atom_long slotcount, std::size_t tail);
// Where a table's tail starts. Only a table made with hashtab_new_tail has one there: no
// other block can begin at that address.
inline void* hashtab_tail(t_hashtab* x)
{
    return reinterpret_cast<char*>(x) + sizeof(t_hashtab);
}

// The slot count that a requested count gives: 59 for n <= 0, an even n raised by one.
t_atom_long hashtab_round_slots(t_atom_long n);

// The entries in all slot lists of a slot array (those waiting for a deferred removal too),
// kept in the word before slot 0: each slot list adds its count changes there, and the count
// goes with the array when a resize swaps arrays. (An odd slot count leaves that word free in
// the array's block class.)
inline std::atomic<t_atom_long>* slot_count_of(t_linklist** slots)
{
    return reinterpret_cast<std::atomic<t_atom_long>*>(slots) - 1;
}

// The slot list of key, or null (safe against a concurrent first store).
t_linklist* slot_list(t_hashtab* x, symbol* key);
inline t_linklist** slot_array(t_hashtab* x)
{
    return std::atomic_ref<t_linklist**>(x->slots).load(std::memory_order_acquire);
}
inline t_linklist* slot_at(t_hashtab* x, t_atom_long i)
{
    t_linklist** slots = slot_array(x);
    return slots ? std::atomic_ref<t_linklist*>(slots[i]).load(std::memory_order_acquire) : nullptr;
}
void set_slot(t_hashtab* x, t_atom_long i, t_linklist* list);

// Calls fun(list) for each slot list in slot order, stopping after the last one made.
template <typename Fun>
void for_each_slot_list(t_hashtab* x, Fun fun)
{
    t_atom_long left = x->lists.load(std::memory_order_acquire);
    for (t_atom_long i = 0; left > 0 && i < x->slotcount; ++i) {
        if (t_linklist* list = slot_at(x, i)) {
            --left;
            fun(i, list);
        }
    }
}

// Calls fun(entry, arg) for each entry of a read-only table in hashtab_funall's order, without
// the walk record that lets a callback remove entries: fun must neither add nor remove entries
// of x (freezing a class's tables only marks them).
void hashtab_visit_readonly(t_hashtab* x, t_hashtab_fun fun, void* arg);

// True when v is a live object (carries the object magic); data words are never read.
bool value_is_object(void* v);

// Symbols of the notifications and entry methods.
symbol* sym_entry_new();
symbol* sym_entry_free();
symbol* sym_hashtab_free();
symbol* sym_forward();
symbol* sym_objfun();

}  // namespace kiv::data
