// A dictionary's entries read under its lock, for work that must not hold the lock: copies
// and writers that go on into nested values, which have locks of their own.
#pragma once

#include <vector>

#include "dictionary/dictionary_internal.h"

namespace kiv::data {

// One entry as it was under the lock.
struct entry_copy {
    symbol* key;
    // An owned atom array stands here as a copy of its atoms and flags (the array has no lock
    // of its own in a dictionary: the dictionary's lock guards it).
    atom value;
    t_atom_long flags;
    // The value is an owned object that could not be retained (nor copied, for an array, with
    // every object in it retained): the snapshot's caller has dealt with it under the lock.
    bool stand_in;
};

// The entries of a dictionary in insertion order. The objects that the entries own, and the
// objects in the copies of owned arrays, are retained until the snapshot goes, so that they
// outlive a change made to the dictionary after its lock is released. For an owned value that
// cannot be so kept, the caller's stand_in(entry_copy&) runs with the lock still held.
class entries_snapshot {
public:
    template <class StandIn>
    entries_snapshot(t_dictionary* d, StandIn stand_in)
    {
        dict_lock lk(d);
        read(d);
        for (entry_copy& e : entries_) {
            if (e.stand_in)
                stand_in(e);
        }
    }
    ~entries_snapshot();
    entries_snapshot(const entries_snapshot&) = delete;
    entries_snapshot& operator=(const entries_snapshot&) = delete;

    std::vector<entry_copy>& entries() { return entries_; }
    // The slot count of the dictionary's table then.
    t_atom_long slotcount() const { return slots_; }

private:
    // With the lock held: copies the entries and keeps their owned values.
    void read(t_dictionary* d);
    // With the lock held: keeps an owned value (retained, or copied for an array); false when
    // it cannot be kept.
    bool keep(atom& value);

    std::vector<entry_copy> entries_;
    std::vector<void*> retained_;
    std::vector<_atomarray*> copies_;
    t_atom_long slots_ = 0;
};

}  // namespace kiv::data
