// A set of addresses for "is this pointer one of ours?" checks on hot paths. Aligned
// addresses are bits: one bit per 16-byte granule (kernel blocks are 16-byte aligned), in a
// bitmap per 64 KB region, found through a two-level directory of the address's upper bits.
// Neighbouring addresses share cache lines, so a run of allocations and frees touches little
// memory, and no operation takes a lock. Other addresses go to a locked open-addressing table.
// Constant-initialisable, and nothing is released while the process runs, so the set may be
// used during static initialisation and destruction.
#pragma once

#include <sched.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

namespace kiv::platform {

// Held for a few probes only; yields when the holder has been descheduled.
class SpinLock {
public:
    void lock() noexcept
    {
        unsigned spins = 0;
        while (flag_.exchange(true, std::memory_order_acquire)) {
            while (flag_.load(std::memory_order_relaxed)) {
                if (++spins < 100)
                    __builtin_ia32_pause();
                else
                    sched_yield();
            }
        }
    }
    void unlock() noexcept { flag_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> flag_{false};
};

inline uint64_t mix(uint64_t x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

// One shard: an open-addressing set of addresses (linear probing, 0 = empty,
// backward-shift removal so no tombstones build up).
struct alignas(64) Shard {
    static constexpr size_t kMinCapacity = 64;
    static constexpr size_t kShrinkFloor = 4096;

    SpinLock lock;
    size_t count = 0;
    size_t mask = 0;  // capacity - 1; capacity 0 while slots is null
    uintptr_t* slots = nullptr;

    bool insert(uintptr_t key, uint64_t hash)
    {
        if (!slots || (count + 1) * 2 > mask + 1) {
            if (!rehash(slots ? (mask + 1) * 2 : kMinCapacity))
                return false;
        }
        size_t i = hash & mask;
        while (slots[i] != 0)
            i = (i + 1) & mask;
        slots[i] = key;
        ++count;
        return true;
    }

    // Index of key, or SIZE_MAX.
    size_t find(uintptr_t key, uint64_t hash) const
    {
        if (!slots)
            return SIZE_MAX;
        for (size_t i = hash & mask; slots[i] != 0; i = (i + 1) & mask)
            if (slots[i] == key)
                return i;
        return SIZE_MAX;
    }

    void erase_at(size_t hole)
    {
        for (size_t j = (hole + 1) & mask; slots[j] != 0; j = (j + 1) & mask) {
            const size_t home = mix(slots[j]) & mask;
            // The entry at j may move into the hole unless its home lies cyclically in (hole, j].
            const bool stays = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
            if (!stays) {
                slots[hole] = slots[j];
                hole = j;
            }
        }
        slots[hole] = 0;
        --count;
        // Small tables keep their size, so a shard that fills and empties in cycles does not rehash.
        if (mask + 1 > kShrinkFloor && count * 8 < mask + 1)
            rehash((mask + 1) / 2);  // on failure the larger table simply stays
    }

    bool rehash(size_t capacity)
    {
        auto* fresh = static_cast<uintptr_t*>(std::calloc(capacity, sizeof(uintptr_t)));
        if (!fresh)
            return false;
        const size_t fresh_mask = capacity - 1;
        if (slots) {
            for (size_t i = 0; i <= mask; ++i) {
                if (slots[i] == 0)
                    continue;
                size_t k = mix(slots[i]) & fresh_mask;
                while (fresh[k] != 0)
                    k = (k + 1) & fresh_mask;
                fresh[k] = slots[i];
            }
            std::free(slots);
        }
        slots = fresh;
        mask = fresh_mask;
        return true;
    }
};

// Aligned addresses by region bitmaps; the rest by a fallback table.
class AddressSet {
public:
    bool add(const void* p)
    {
        const uintptr_t key = reinterpret_cast<uintptr_t>(p);
        if (!in_bitmaps(key)) {
            std::lock_guard<SpinLock> guard(fallback_.lock);
            return fallback_.insert(key, mix(key));
        }
        Region* region = region_for(key, true);
        if (!region)
            return false;
        region->word(key).fetch_or(bit(key), std::memory_order_acq_rel);
        return true;
    }

    bool contains(const void* p)
    {
        const uintptr_t key = reinterpret_cast<uintptr_t>(p);
        if (!in_bitmaps(key)) {
            std::lock_guard<SpinLock> guard(fallback_.lock);
            return fallback_.find(key, mix(key)) != SIZE_MAX;
        }
        const Region* region = region_for(key, false);
        return region && (region->word(key).load(std::memory_order_acquire) & bit(key)) != 0;
    }

    // Takes the address out when it is present and accept(p) holds. Of two threads taking one
    // address, one only succeeds, and accept runs only while the address is held.
    template <typename Accept>
    bool take_if(const void* p, Accept accept)
    {
        const uintptr_t key = reinterpret_cast<uintptr_t>(p);
        if (!in_bitmaps(key)) {
            std::lock_guard<SpinLock> guard(fallback_.lock);
            const size_t at = fallback_.find(key, mix(key));
            if (at == SIZE_MAX || !accept(p))
                return false;
            fallback_.erase_at(at);
            return true;
        }
        Region* region = region_for(key, false);
        if (!region)
            return false;
        // Whoever clears the bit owns the address; a refused one gets its bit back.
        std::atomic<uint64_t>& word = region->word(key);
        if (!(word.fetch_and(~bit(key), std::memory_order_acq_rel) & bit(key)))
            return false;
        if (!accept(p)) {
            word.fetch_or(bit(key), std::memory_order_acq_rel);
            return false;
        }
        return true;
    }

    bool remove(const void* p)
    {
        return take_if(p, [](const void*) { return true; });
    }

private:
    static constexpr unsigned kGranuleBits = 4;
    static constexpr unsigned kRegionBits = 16;
    static constexpr unsigned kLeafBits = 14;
    static constexpr unsigned kAddressBits = 48;
    static constexpr unsigned kRootBits = kAddressBits - kRegionBits - kLeafBits;
    static constexpr size_t kWords = (size_t{1} << (kRegionBits - kGranuleBits)) / 64;

    struct Region {
        std::atomic<uint64_t> words[kWords];

        std::atomic<uint64_t>& word(uintptr_t key)
        {
            return words[(key & ((uintptr_t{1} << kRegionBits) - 1)) >> (kGranuleBits + 6)];
        }
        const std::atomic<uint64_t>& word(uintptr_t key) const
        {
            return const_cast<Region*>(this)->word(key);
        }
    };

    struct Leaf {
        std::atomic<Region*> regions[size_t{1} << kLeafBits];
    };

    static bool in_bitmaps(uintptr_t key)
    {
        return (key & ((uintptr_t{1} << kGranuleBits) - 1)) == 0 && (key >> kAddressBits) == 0;
    }

    static uint64_t bit(uintptr_t key) { return uint64_t{1} << ((key >> kGranuleBits) & 63); }

    // The directory entry at slot, made (zeroed) when make is set and it does not exist yet.
    template <typename T>
    static T* entry(std::atomic<T*>& slot, bool make)
    {
        T* found = slot.load(std::memory_order_acquire);
        if (found || !make)
            return found;
        void* raw = std::calloc(1, sizeof(T));
        if (!raw)
            return nullptr;
        T* fresh = new (raw) T();
        if (slot.compare_exchange_strong(found, fresh, std::memory_order_acq_rel, std::memory_order_acquire))
            return fresh;
        std::free(raw);
        return found;
    }

    Region* region_for(uintptr_t key, bool make)
    {
        Leaf* leaf = entry(root_[key >> (kRegionBits + kLeafBits)], make);
        if (!leaf)
            return nullptr;
        return entry(leaf->regions[(key >> kRegionBits) & ((size_t{1} << kLeafBits) - 1)], make);
    }

    std::atomic<Leaf*> root_[size_t{1} << kRootBits] = {};
    Shard fallback_;
};

}  // namespace kiv::platform
