// Pointer blocks: a 16-byte header {size, magic} before the caller's bytes.
//
// Every live block is also entered in a sharded registry of addresses. A free first
// takes the block out of the registry, so a pointer that was never made here, or was
// already freed, is recognised without reading its (possibly released or unmapped)
// memory, and two threads freeing one block cannot both release it.
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "kiv/post.h"
#include "kiv/sysmem.h"

namespace {

struct BlockHeader {
    uint64_t size;
    uint64_t magic;
};
static_assert(sizeof(BlockHeader) == SYSMEM_HEADER_SIZE);

// Largest size whose allocation (with the header) stays a valid object size.
constexpr t_ptr_uint kMaxBlockSize = PTRDIFF_MAX - SYSMEM_HEADER_SIZE;

BlockHeader* header_of(void* block)
{
    return reinterpret_cast<BlockHeader*>(static_cast<char*>(block) - SYSMEM_HEADER_SIZE);
}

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

// Live blocks by address. Constant-initialised and never destroyed, so blocks may be made
// and freed during static initialisation and destruction of other files.
class LiveBlocks {
public:
    bool add(void* block)
    {
        const uintptr_t key = reinterpret_cast<uintptr_t>(block);
        const uint64_t hash = mix(key);
        Shard& shard = shard_for(key);
        std::lock_guard<SpinLock> guard(shard.lock);
        return shard.insert(key, hash);
    }

    // Takes a live block with an intact magic out of the set; false for anything else.
    bool take(void* block)
    {
        const uintptr_t key = reinterpret_cast<uintptr_t>(block);
        const uint64_t hash = mix(key);
        Shard& shard = shard_for(key);
        std::lock_guard<SpinLock> guard(shard.lock);
        const size_t at = shard.find(key, hash);
        if (at == SIZE_MAX || header_of(block)->magic != SYSMEM_MAGIC)
            return false;
        shard.erase_at(at);
        return true;
    }

private:
    static constexpr unsigned kShardBits = 8;
    static constexpr unsigned kRegionBits = 16;

    // Blocks of one address region share a shard. The platform allocator serves each thread
    // from its own arena, so threads mostly work on shards of their own.
    Shard& shard_for(uintptr_t key) { return shards_[mix(key >> kRegionBits) >> (64 - kShardBits)]; }

    Shard shards_[size_t{1} << kShardBits];
};

constinit LiveBlocks live_blocks;

t_ptr new_block(t_ptr_uint size, bool clear)
{
    if (size == 0)
        return nullptr;
    if (size <= kMaxBlockSize) {
        const size_t total = size + SYSMEM_HEADER_SIZE;
        void* raw = clear ? std::calloc(1, total) : std::malloc(total);
        if (raw) {
            auto* head = static_cast<BlockHeader*>(raw);
            head->size = size;
            head->magic = SYSMEM_MAGIC;
            t_ptr block = static_cast<char*>(raw) + SYSMEM_HEADER_SIZE;
            if (live_blocks.add(block))
                return block;
            std::free(raw);
        }
    }
    cpost("sysmem_newptr: unable to allocate block of size %d!\n", static_cast<int>(size));
    return nullptr;
}

// Releases a block already taken out of the live set.
void release_block(void* block)
{
    BlockHeader* head = header_of(block);
    head->magic = 0;
    std::free(head);
}

void report_bad_free(void* block)
{
    cpost("sysmem_freeptr: trying to free bad ptr %p\n", block);
}

t_ptr resize_block(void* block, t_ptr_uint newsize, bool clear)
{
    if (!block)
        return new_block(newsize, clear);
    const bool live = live_blocks.take(block);
    if (!live)
        report_bad_free(block);
    t_ptr fresh = new_block(newsize, false);
    if (fresh) {
        // A block that is not live has nothing that may be read: copy nothing from it.
        const t_ptr_uint oldsize = live ? header_of(block)->size : 0;
        const t_ptr_uint keep = std::min(oldsize, newsize);
        std::memcpy(fresh, block, keep);
        if (clear && newsize > keep)
            std::memset(fresh + keep, 0, newsize - keep);
    }
    if (live)
        release_block(block);
    return fresh;
}

// The page-alignment switch, and the table of kPageAlignSlots slots that goes with it.
constexpr long kPageAlignSlots = 1023;
std::atomic<bool> page_align{false};
std::once_flag page_align_table_once;
void* page_align_table = nullptr;

// Makes the switch's table. The kernel has no hash-table container yet, so there is
// no table to make; the switch is recorded on its own.
void* page_align_table_new(long slots)
{
    return nullptr;
}

}  // namespace

extern "C" {

KIV_EXPORT t_ptr sysmem_newptr(t_ptr_uint size)
{
    return new_block(size, false);
}

KIV_EXPORT t_ptr sysmem_newptrclear(t_ptr_uint size)
{
    return new_block(size, true);
}

KIV_EXPORT void sysmem_freeptr(void* block)
{
    if (!block)
        return;
    if (!live_blocks.take(block)) {
        report_bad_free(block);
        return;
    }
    release_block(block);
}

KIV_EXPORT t_ptr_uint sysmem_ptrsize(void* block)
{
    return block ? header_of(block)->size : 0;
}

KIV_EXPORT t_ptr sysmem_resizeptr(void* block, t_ptr_uint newsize)
{
    return resize_block(block, newsize, false);
}

KIV_EXPORT t_ptr sysmem_resizeptrclear(void* block, t_ptr_uint newsize)
{
    return resize_block(block, newsize, true);
}

KIV_EXPORT void sysmem_copyptr(const void* source, void* destination, t_ptr_uint bytes)
{
    if (bytes)
        std::memmove(destination, source, bytes);
}

KIV_EXPORT void sysmem_setmempagealign(t_atom_long flag)
{
    if (flag)
        std::call_once(page_align_table_once, [] { page_align_table = page_align_table_new(kPageAlignSlots); });
    page_align.store(flag != 0, std::memory_order_relaxed);
}

KIV_EXPORT t_ptr getbytes(t_ptr_uint size)
{
    return sysmem_newptr(size);
}

KIV_EXPORT void freebytes(void* block)
{
    sysmem_freeptr(block);
}

}  // extern "C"
