/*
 * Takes a copy of a dictionary's entries that can be read without holding the entry list's lock. A
 * first pass copies keys, values and flags under that lock; a second copies the atoms of owned
 * arrays, each under its array's lock, and marks entries that own other objects. The destructor
 * calls finish, then returns the storage to per-thread pools from which later snapshots draw, so
 * those pools need no locking.
 */
#include "dictionary/dictionary_snapshot.h"

#include <new>

#include "atoms/atomarray_internal.h"
#include "data/linklist_internal.h"
#include "dictionary/dictionary_nesting.h"
#include "kiv/object.h"

namespace kiv::data {

namespace {

// Entry vectors of ended snapshots, kept for the next ones on the thread (snapshots nest as
// deep as the values they read).
constexpr size_t kSpareVectors = 64;
// Larger vectors are freed instead of kept, so one huge dictionary does not tie up memory on the
// thread.
constexpr size_t kSpareCapacity = 4096;
thread_local std::vector<std::vector<entry_copy>> t_spare;
// Array copies of ended snapshots, kept with their storage for the next ones on the thread.
constexpr size_t kSpareArrays = 1024;
constexpr size_t kSpareArrayCapacity = 256;
thread_local std::vector<std::unique_ptr<array_copy>> t_spare_arrays;

std::unique_ptr<array_copy> take_array_copy()
{
    if (t_spare_arrays.empty())
        return std::make_unique<array_copy>();
    std::unique_ptr<array_copy> a = std::move(t_spare_arrays.back());
    t_spare_arrays.pop_back();
    return a;
}

// Clearing keeps the vectors' capacity, which is the point of the pool. A full pool or an
// oversized copy simply lets the array go.
void keep_array_copy(std::unique_ptr<array_copy> a)
{
    if (!a || t_spare_arrays.size() >= kSpareArrays || a->atoms.capacity() > kSpareArrayCapacity)
        return;
    a->atoms.clear();
    a->cloned.clear();
    a->flags = 0;
    // This runs from the snapshot's destructor, so a failed push must not throw; the copy is then
    // just freed.
    try {
        t_spare_arrays.push_back(std::move(a));
    } catch (const std::bad_alloc&) {
    }
}

bool owned_object(const atom& value, t_atom_long flags)
{
    return value.a_type == atomtype_object && value.a_w.w_obj && !flags_reference(flags) &&
           !(flags & DICTIONARY_FLAG_MEMORY);
}

// With the lock held: copies an owned value's array, and tells whether other objects are owned.
void keep(entry_copy& e)
{
    void* container = atom_container(e.value);
    if (!container) {
        e.objects = true;
        return;
    }
    // A nested dictionary is not copied here, and its entry keeps a null array.
    if (object_classname(container) == dict_syms().dictionary)
        return;
    auto arr = static_cast<t_atomarray*>(container);
    kiv::atomarrays::array_lock lock(arr, kiv::atomarrays::array_lock::read);
    // Set before the count is tested, so an empty array still has a copy with its flags.
    e.array = take_array_copy();
    e.array->flags = arr->flags;
    if (arr->count <= 0)
        return;
    e.array->atoms.assign(arr->atoms, arr->atoms + arr->count);
    for (const atom& a : e.array->atoms)
        e.objects = e.objects || other_object(a);
}

}  // namespace

bool other_object(const atom& a)
{
    return a.a_type == atomtype_object && a.a_w.w_obj && !atom_container(a);
}

void entries_snapshot::read()
{
    if (!t_spare.empty()) {
        entries_ = std::move(t_spare.back());
        t_spare.pop_back();
    }
    begin_reading(d_);
    slots_ = dictionary_slotcount(d_);
    t_linklist* list = d_->entries;
    if (!list)
        return;
    {
        // Held for the shallow copy only and released before keep takes any array's lock.
        list_lock lk(list, lock_mode::read);
        entries_.reserve(static_cast<size_t>(list->count.load(std::memory_order_relaxed)));
        for (t_llelem* l = list->head; l; l = l->next) {
            auto e = static_cast<t_dictionary_entry*>(l->thing);
            // Entries marked in the list, or without a thing, are left out, so the result can be
            // shorter than the reserved count.
            if (l->marked || !e)
                continue;
            entry_copy& c = entries_.emplace_back();
            c.key = e->key;
            c.value = e->value;
            c.flags = e->flags;
        }
    }
    for (entry_copy& c : entries_) {
        if (owned_object(c.value, c.flags))
            keep(c);
    }
}

entries_snapshot::~entries_snapshot()
{
    finish();
    // Array copies are moved out first, because clearing the entries would destroy them.
    for (entry_copy& e : entries_)
        keep_array_copy(std::move(e.array));
    entries_.clear();
    if (t_spare.size() < kSpareVectors && entries_.capacity() <= kSpareCapacity) {
        try {
            t_spare.push_back(std::move(entries_));
        } catch (const std::bad_alloc&) {
        }
    }
}

}  // namespace kiv::data
