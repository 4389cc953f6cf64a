// A dictionary's entries read under its lock, for work that must not hold the lock: copies
// and writers that go on into nested values, which have locks of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dictionary/dictionary_internal.h"

namespace kiv::data {

// An owned atom array's atoms and flags, copied under the dictionary's lock (in a dictionary
// the array has no lock of its own: the dictionary's guards it).
struct array_copy {
    std::vector<atom> atoms;
    t_atom_ulong flags = 0;
    // For a copy: the atoms whose objects it replaced by clones of its own, by index.
    std::vector<bool> cloned;
};

// One entry as it was under the lock.
struct entry_copy {
    symbol* key = nullptr;
    atom value{};
    t_atom_long flags = 0;
    // Set for an owned atom array.
    std::unique_ptr<array_copy> array;
    // The value is, or the array holds, an owned object that is neither a dictionary nor an
    // atom array: the snapshot's reader has read it under the lock (such an object may be
    // freed without waiting, as a string turned into a symbol is).
    bool objects = false;
    // Free for the reader's bookkeeping.
    uint8_t mark = 0;
    // For the reader's reading of those objects.
    std::vector<std::string> texts;
};

// The entries of a dictionary in insertion order, read under its lock. While the snapshot
// lives, the dictionaries and atom arrays that the dictionary lets go of wait to be freed
// (see defer_free), so that nested containers outlive changes made after the lock is released.
// For an entry with other owned objects, the reader's read_objects(entry_copy&) runs with the
// lock still held.
class entries_snapshot {
public:
    template <class ReadObjects>
    entries_snapshot(t_dictionary* d, ReadObjects read_objects) : d_(d)
    {
        dict_lock lk(d);
        read();
        for (entry_copy& e : entries_) {
            if (e.objects)
                read_objects(e);
        }
    }
    ~entries_snapshot();
    entries_snapshot(const entries_snapshot&) = delete;
    entries_snapshot& operator=(const entries_snapshot&) = delete;

    std::vector<entry_copy>& entries() { return entries_; }
    // The slot count of the dictionary's table then.
    t_atom_long slotcount() const { return slots_; }
    // Ends the reading before the snapshot goes, once nothing will read the nested values.
    void finish()
    {
        if (d_)
            end_reading(std::exchange(d_, nullptr));
    }

private:
    // With the lock held: copies the entries (and owned arrays' atoms).
    void read();

    t_dictionary* d_;
    std::vector<entry_copy> entries_;
    t_atom_long slots_ = 0;
};

// Whether a, copied under its dictionary's lock, is an object other than a dictionary or an
// atom array (also one no more live).
bool other_object(const atom& a);

}  // namespace kiv::data
