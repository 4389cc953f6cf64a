// A set of addresses for "is this pointer one of ours?" checks on hot paths: sharded by
// address region, each shard an open-addressing table under a spin lock. Constant-
// initialisable and never shrinking below a floor, so it may be used during static
// initialisation and destruction and by shards that fill and empty in cycles.
#pragma once

#include <sched.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>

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

// Addresses by region: an address and its neighbours share a shard. The platform allocator
// serves each thread from its own arena, so threads mostly work on shards of their own.
class AddressSet {
public:
    bool add(const void* p)
    {
        const uintptr_t key = reinterpret_cast<uintptr_t>(p);
        Shard& shard = shard_for(key);
        std::lock_guard<SpinLock> guard(shard.lock);
        return shard.insert(key, mix(key));
    }

    bool contains(const void* p)
    {
        const uintptr_t key = reinterpret_cast<uintptr_t>(p);
        Shard& shard = shard_for(key);
        std::lock_guard<SpinLock> guard(shard.lock);
        return shard.find(key, mix(key)) != SIZE_MAX;
    }

    // Takes the address out when it is present and accept(p) holds, in one locked step.
    template <typename Accept>
    bool take_if(const void* p, Accept accept)
    {
        const uintptr_t key = reinterpret_cast<uintptr_t>(p);
        Shard& shard = shard_for(key);
        std::lock_guard<SpinLock> guard(shard.lock);
        const size_t at = shard.find(key, mix(key));
        if (at == SIZE_MAX || !accept(p))
            return false;
        shard.erase_at(at);
        return true;
    }

    bool remove(const void* p)
    {
        return take_if(p, [](const void*) { return true; });
    }

private:
    static constexpr unsigned kShardBits = 8;
    static constexpr unsigned kRegionBits = 16;

    Shard& shard_for(uintptr_t key) { return shards_[mix(key >> kRegionBits) >> (64 - kShardBits)]; }

    Shard shards_[size_t{1} << kShardBits];
};

}  // namespace kiv::platform
