// The patcher's box-id index.
#include "box/box_id_index.h"

#include <cstdint>
#include <cstdlib>

namespace kiv::patcher {

BoxIdIndex::~BoxIdIndex()
{
    std::free(slots_);
}

std::size_t BoxIdIndex::home(symbol* id) const
{
    // Symbols are unique, aligned records: mix the address so that neighbours spread.
    auto h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(id));
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return static_cast<std::size_t>(h) & (capacity_ - 1);
}

_jbox* BoxIdIndex::find(symbol* id) const
{
    if (!count_ || !id)
        return nullptr;
    for (std::size_t i = home(id);; i = (i + 1) & (capacity_ - 1)) {
        if (slots_[i].id == id)
            return slots_[i].box;
        if (!slots_[i].id)
            return nullptr;
    }
}

bool BoxIdIndex::grow()
{
    const std::size_t capacity = capacity_ ? capacity_ * 2 : 4;
    auto slots = static_cast<Slot*>(std::calloc(capacity, sizeof(Slot)));
    if (!slots)
        return false;
    Slot* old = slots_;
    const std::size_t oldcapacity = capacity_;
    slots_ = slots;
    capacity_ = capacity;
    for (std::size_t j = 0; j < oldcapacity; ++j) {
        if (!old[j].id)
            continue;
        std::size_t i = home(old[j].id);
        while (slots_[i].id)
            i = (i + 1) & (capacity_ - 1);
        slots_[i] = old[j];
    }
    std::free(old);
    return true;
}

bool BoxIdIndex::put(symbol* id, _jbox* box)
{
    if (!id)
        return false;
    // Up to four fifths full: probe runs stay a few cache lines long, in a table of about
    // 1.25 to 2.5 slots per box.
    if ((count_ + 1) * 5 > capacity_ * 4 && !grow())
        return false;
    std::size_t i = home(id);
    while (slots_[i].id && slots_[i].id != id)
        i = (i + 1) & (capacity_ - 1);
    if (!slots_[i].id) {
        slots_[i].id = id;
        ++count_;
    }
    slots_[i].box = box;
    return true;
}

void BoxIdIndex::erase(symbol* id, const _jbox* box)
{
    if (!count_ || !id)
        return;
    std::size_t i = home(id);
    while (slots_[i].id != id) {
        if (!slots_[i].id)
            return;
        i = (i + 1) & (capacity_ - 1);
    }
    if (box && slots_[i].box != box)
        return;
    // Backward shift: move later members of the run into the hole when their home allows it.
    const std::size_t mask = capacity_ - 1;
    std::size_t hole = i;
    for (std::size_t j = (hole + 1) & mask; slots_[j].id; j = (j + 1) & mask) {
        const std::size_t h = home(slots_[j].id);
        // j's member may fill the hole when its home is not cyclically within (hole, j].
        if (((j - h) & mask) >= ((j - hole) & mask)) {
            slots_[hole] = slots_[j];
            hole = j;
        }
    }
    slots_[hole] = Slot{nullptr, nullptr};
    --count_;
}

}  // namespace kiv::patcher
