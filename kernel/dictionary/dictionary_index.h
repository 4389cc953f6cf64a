// A key index beside a dictionary's table for many keys: key symbol -> entry, open addressing
// with linear probing, grown as keys are added. The table keeps its slot count (and so the
// order its clients see); the index only answers lookups.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "kiv/dictionary.h"

namespace kiv::data {

class key_index {
public:
    // An empty index with room for `expected` keys, or null when memory runs out.
    static std::unique_ptr<key_index> make(std::size_t expected);

    // The entry of key (not null), or null.
    t_dictionary_entry* find(const symbol* key) const
    {
        for (std::size_t i = home(key);; i = (i + 1) & mask_) {
            const slot& s = slots_[i];
            if (s.key == key)
                return s.entry;
            if (!s.key)
                return nullptr;
        }
    }

    // Adds an entry whose key is absent; false when memory runs out (the index is then unusable).
    bool add(t_dictionary_entry* e);
    // Takes key out; nothing when absent.
    void remove(const symbol* key);

private:
    struct slot {
        const symbol* key;
        t_dictionary_entry* entry;
    };

    std::size_t home(const symbol* key) const
    {
        const auto p = reinterpret_cast<std::uintptr_t>(key);
        return static_cast<std::size_t>((p >> 3) * 0x9E3779B97F4A7C15ull >> shift_);
    }
    // Moves the keys into 2^bits slots; false (index unchanged) when memory runs out.
    bool reserve(unsigned bits);
    void place(const symbol* key, t_dictionary_entry* e);

    std::unique_ptr<slot[]> slots_;
    std::size_t mask_ = 0;
    unsigned shift_ = 64;
    std::size_t count_ = 0;
};

// Entry count from which a dictionary whose table is made keeps a key index beside it (and at
// least two entries per slot of the table); without a table, one is kept past kTableThreshold.
inline constexpr std::size_t kIndexThreshold = 128;

// With the lock held: the key index after a new entry was stored in d's table and list (made
// when the count reaches the threshold, dropped when memory runs out).
void index_note_added(t_dictionary* d, t_dictionary_entry* e);
// With the lock held: the key index after key was taken out of d.
void index_note_removed(t_dictionary* d, const symbol* key);

}  // namespace kiv::data
