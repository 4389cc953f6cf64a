// The patcher's box-id index: box id -> box, open addressing in one block.
#pragma once

#include <cstddef>

#include "kiv/symbol.h"

struct _jbox;

namespace kiv::patcher {

// Linear probing over a power-of-two array of {id, box} pairs, at most half full; no block
// until the first id goes in, so an empty patcher holds nothing.
class BoxIdIndex {
public:
    BoxIdIndex() = default;
    ~BoxIdIndex();
    BoxIdIndex(const BoxIdIndex&) = delete;
    BoxIdIndex& operator=(const BoxIdIndex&) = delete;

    // The box with this id, or null.
    _jbox* find(symbol* id) const;
    // Stores box under id, replacing the box it held; false when the table cannot grow.
    bool put(symbol* id, _jbox* box);
    // Forgets id when it is held by box (or by any box when box is null).
    void erase(symbol* id, const _jbox* box = nullptr);
    std::size_t size() const { return count_; }

private:
    struct Slot {
        symbol* id;
        _jbox* box;
    };
    std::size_t home(symbol* id) const;
    bool grow();

    Slot* slots_ = nullptr;
    std::size_t capacity_ = 0;  // 0 or a power of two
    std::size_t count_ = 0;
};

}  // namespace kiv::patcher

// The type the patcher holds its index by.
struct t_box_id_index : kiv::patcher::BoxIdIndex {};
