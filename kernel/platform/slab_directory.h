// Where the small-block pool's slabs lie: slabs are aligned to their size, and the directory
// holds one tag per slab of the address space, found through a two-level table of the
// address's upper bits. A tag is 1 + the slab's pool and size class, 0 for no slab. A slab
// keeps its tag until it is carved again for another class of its pool, and is never unmapped,
// so a lookup takes no lock, reads nothing at the address asked about, and any block start it
// answers lies in mapped memory.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace kiv::platform {

constexpr size_t kBlockGranule = 16;
constexpr size_t kBlockClasses = 512 / kBlockGranule;
constexpr unsigned kSlabBits = 14;
constexpr size_t kSlabBytes = size_t{1} << kSlabBits;

constexpr size_t class_of(size_t bytes)
{
    return (bytes + kBlockGranule - 1) / kBlockGranule - 1;
}

constexpr size_t class_bytes(size_t c)
{
    return (c + 1) * kBlockGranule;
}

class SlabDirectory {
public:
    static constexpr unsigned tag(unsigned pool, size_t c) { return 1 + pool * kBlockClasses + c; }

    // The tag of the slab holding p.
    unsigned find(uintptr_t p) const
    {
        if (p >> kAddressBits)
            return 0;
        const Leaf* leaf = root_[p >> (kSlabBits + kLeafBits)].load(std::memory_order_acquire);
        return leaf ? leaf->tags[(p >> kSlabBits) & kLeafMask].load(std::memory_order_acquire) : 0;
    }

    // Records the slab at slab (aligned); false when its leaf cannot be made.
    bool enter(uintptr_t slab, unsigned tag)
    {
        if (slab >> kAddressBits)
            return false;
        std::atomic<Leaf*>& slot = root_[slab >> (kSlabBits + kLeafBits)];
        Leaf* leaf = slot.load(std::memory_order_acquire);
        if (!leaf) {
            auto* fresh = static_cast<Leaf*>(std::calloc(1, sizeof(Leaf)));
            if (!fresh)
                return false;
            if (slot.compare_exchange_strong(leaf, fresh, std::memory_order_acq_rel))
                leaf = fresh;
            else
                std::free(fresh);
        }
        leaf->tags[(slab >> kSlabBits) & kLeafMask].store(static_cast<uint8_t>(tag), std::memory_order_release);
        return true;
    }

private:
    static constexpr unsigned kAddressBits = 48;
    static constexpr unsigned kLeafBits = 18;
    static constexpr uintptr_t kLeafMask = (uintptr_t{1} << kLeafBits) - 1;
    static constexpr unsigned kRootBits = kAddressBits - kSlabBits - kLeafBits;

    struct Leaf {
        std::atomic<uint8_t> tags[size_t{1} << kLeafBits];
    };
    std::atomic<Leaf*> root_[size_t{1} << kRootBits] = {};
};

extern constinit SlabDirectory g_slabs;

// The bytes of the class when p is where a block of pool begins in one of its slabs, else 0.
inline size_t slab_block_at(const void* p, unsigned pool)
{
    // ceil(2^32 / bytes) of each class: offset * it >> 32 is offset / bytes for any offset in a slab.
    static constexpr auto kReciprocal = [] {
        std::array<uint64_t, kBlockClasses> r{};
        for (size_t c = 0; c < kBlockClasses; ++c)
            r[c] = ((uint64_t{1} << 32) + class_bytes(c) - 1) / class_bytes(c);
        return r;
    }();
    const auto at = reinterpret_cast<uintptr_t>(p);
    const unsigned first = SlabDirectory::tag(pool, 0);
    const unsigned found = g_slabs.find(at);
    if (found < first || found >= first + kBlockClasses)
        return 0;
    const size_t c = found - first;
    const uint64_t offset = at & (kSlabBytes - 1);
    const uint64_t index = (offset * kReciprocal[c]) >> 32;
    const size_t size = class_bytes(c);
    // A block's start, of a block wholly inside the slab (no division: this is the free path).
    return index * size == offset && offset + size <= kSlabBytes ? size : 0;
}

}  // namespace kiv::platform
