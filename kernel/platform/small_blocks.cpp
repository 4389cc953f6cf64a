#include "platform/small_blocks.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <pthread.h>
#include <sys/mman.h>

#if KIV_SMALL_BLOCK_POISON
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace kiv::platform {

constinit SlabDirectory g_slabs;
// Trivially destructible, so it stays usable while the thread's other objects are destroyed.
constinit thread_local detail::ThreadCache detail::t_block_cache{};

#if KIV_SMALL_BLOCK_POOL

namespace {

constexpr uint32_t kRefillBatch = detail::kRefillBatch;

// Free blocks are poisoned under AddressSanitizer; the pool opens the link word only while
// it reads or writes it.
#if KIV_SMALL_BLOCK_POISON
void poison(void* p, size_t n)
{
    ASAN_POISON_MEMORY_REGION(p, n);
}
void unpoison(void* p, size_t n)
{
    ASAN_UNPOISON_MEMORY_REGION(p, n);
}
#else
void poison(void*, size_t) {}
void unpoison(void*, size_t) {}
#endif

// A free pointer block keeps its second word open: it holds the block's liveness, which a
// free of the block reads to refuse one that is not live.
constexpr size_t kOpenWord = 8;
void poison_free(void* block, unsigned pool, size_t bytes)
{
    poison(block, bytes);
    if (pool == static_cast<unsigned>(BlockPool::pointers))
        unpoison(static_cast<char*>(block) + kOpenWord, kOpenWord);
}

using detail::CacheState;
using detail::FreeNode;
using detail::ThreadCache;

FreeNode* next_of(FreeNode* n)
{
    unpoison(n, sizeof *n);
    FreeNode* next = n->next;
    poison(n, sizeof *n);
    return next;
}

void set_next(FreeNode* n, FreeNode* next)
{
    unpoison(n, sizeof *n);
    n->next = next;
    poison(n, sizeof *n);
}

// A thread's list, with the link words opened only while read or written.
struct Chain : detail::FreeList {
    void push(FreeNode* n)
    {
        set_next(n, head);
        head = n;
        ++count;
    }
    FreeNode* pop()
    {
        FreeNode* n = head;
        head = next_of(n);
        --count;
        return n;
    }
};
static_assert(sizeof(Chain) == sizeof(detail::FreeList));

Chain& list_of(ThreadCache& tc, unsigned pool, size_t c)
{
    return static_cast<Chain&>(tc.lists[pool][c]);
}

using detail::kSpillAt;

// The shared list of one class. A chain is moved in and out whole.
struct alignas(64) SharedList {
    std::mutex lock;
    FreeNode* head = nullptr;
    size_t count = 0;
    // Free blocks seen by the last search of this class for slabs wholly free.
    size_t searched = 0;

    void give(FreeNode* first, FreeNode* last, size_t n)
    {
        std::lock_guard<std::mutex> guard(lock);
        set_next(last, head);
        head = first;
        count += n;
    }

    // Under the lock: cuts up to n blocks off the front of the list as one chain, so they can
    // be read without it.
    void cut(Chain& chain, uint32_t n)
    {
        FreeNode* last = nullptr;
        uint32_t moved = 0;
        for (FreeNode* node = head; node && moved < n; node = next_of(node)) {
            last = node;
            ++moved;
        }
        if (!last)
            return;
        chain.head = head;
        chain.count = moved;
        head = next_of(last);
        set_next(last, nullptr);
        count -= moved;
    }

    // Moves up to n blocks into list; the number moved.
    uint32_t take(Chain& list, uint32_t n)
    {
        std::lock_guard<std::mutex> guard(lock);
        uint32_t moved = 0;
        while (head && moved < n) {
            FreeNode* node = head;
            head = next_of(node);
            list.push(node);
            ++moved;
        }
        count -= moved;
        searched -= std::min<size_t>(searched, moved);
        return moved;
    }
};

constinit SharedList shared_lists[kBlockPools][kBlockClasses];

// Slabs given up by their class, all of whose blocks were free: they stay mapped with their
// old tag (a stale pointer into one finds zeros there), their pages handed back to the
// system, until a class of the same pool needs a slab.
struct SpareSlabs {
    std::mutex lock;
    char** slabs = nullptr;
    size_t count = 0;
    size_t capacity = 0;

    // Room for up to n more slabs, taken under lock; how many fit.
    size_t reserve(size_t n)
    {
        if (count + n > capacity) {
            const size_t more = std::max(count + n, 2 * capacity);
            if (auto* grown = static_cast<char**>(std::realloc(slabs, more * sizeof *slabs))) {
                slabs = grown;
                capacity = more;
            }
        }
        return std::min(n, capacity - count);
    }
    char* take()
    {
        std::lock_guard<std::mutex> guard(lock);
        return count ? slabs[--count] : nullptr;
    }
};
constinit SpareSlabs spare_slabs[kBlockPools];

// New slabs are cut from regions mapped a batch at a time, slab-aligned and kept for the life
// of the process. (Slab-aligned blocks of the platform allocator leave a gap of about a slab
// before each one, which only larger blocks could reuse: it doubled the resident size.)
struct SlabRegions {
    static constexpr size_t kRegionBytes = 64 * kSlabBytes;
    std::mutex lock;
    char* next = nullptr;
    char* end = nullptr;

    char* take()
    {
        std::lock_guard<std::mutex> guard(lock);
        if (next == end && !map_region())
            return nullptr;
        char* slab = next;
        next += kSlabBytes;
        return slab;
    }

    // Returns the slab take() gave last, when no other was taken since (else it stays unused).
    void untake(char* slab)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (slab + kSlabBytes == next)
            next = slab;
    }

private:
    bool map_region()
    {
        const size_t span = kRegionBytes + kSlabBytes;
        void* p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return false;
        const auto base = reinterpret_cast<uintptr_t>(p);
        const uintptr_t start = (base + kSlabBytes - 1) & ~uintptr_t{kSlabBytes - 1};
        if (start > base)
            munmap(p, start - base);
        if (const uintptr_t tail = base + span - (start + kRegionBytes))
            munmap(reinterpret_cast<void*>(start + kRegionBytes), tail);
#if KIV_SMALL_BLOCK_POISON
        // Blocks hold the only pointers to some heap blocks: the leak checker reads them.
        __lsan_register_root_region(reinterpret_cast<void*>(start), kRegionBytes);
#endif
        next = reinterpret_cast<char*>(start);
        end = next + kRegionBytes;
        return true;
    }
};
constinit SlabRegions slab_regions;

// A child of fork() gets the shared lists unlocked and whole: no other thread can hold one
// of their locks across the fork.
void lock_all_shared()
{
    for (auto& pool : shared_lists)
        for (SharedList& l : pool)
            l.lock.lock();
    for (SpareSlabs& spares : spare_slabs)
        spares.lock.lock();
    slab_regions.lock.lock();
}
void unlock_all_shared()
{
    slab_regions.lock.unlock();
    for (size_t p = kBlockPools; p-- > 0;)
        spare_slabs[p].lock.unlock();
    for (size_t p = kBlockPools; p-- > 0;)
        for (size_t c = kBlockClasses; c-- > 0;)
            shared_lists[p][c].lock.unlock();
}
const int fork_handlers_installed = pthread_atfork(lock_all_shared, unlock_all_shared, unlock_all_shared);

// Cuts a slab into blocks of class c of pool, all pushed on list: a spare one, else a new one;
// false when no slab can be had.
bool carve_slab(Chain& list, unsigned pool, size_t c)
{
    const size_t size = class_bytes(c);
    const size_t n = kSlabBytes / size;
    char* slab = spare_slabs[pool].take();
    if (slab) {
        unpoison(slab, kSlabBytes);
        std::memset(slab, 0, kSlabBytes);
        g_slabs.enter(reinterpret_cast<uintptr_t>(slab), SlabDirectory::tag(pool, c));  // its leaf exists
    } else {
        // Fresh mapped memory: already zeroed.
        slab = slab_regions.take();
        if (!slab)
            return false;
        if (!g_slabs.enter(reinterpret_cast<uintptr_t>(slab), SlabDirectory::tag(pool, c))) {
            slab_regions.untake(slab);
            return false;
        }
    }
    for (size_t i = n; i-- > 0;) {
        poison_free(slab + i * size, pool, size);
        list.push(reinterpret_cast<FreeNode*>(slab + i * size));
    }
    return true;
}

uintptr_t slab_of(const FreeNode* n)
{
    return reinterpret_cast<uintptr_t>(n) & ~uintptr_t{kSlabBytes - 1};
}

struct SlabRun {
    uintptr_t slab;
    size_t blocks;
};

// Takes out of a chain the blocks whose slab is in full (sorted by slab); the number taken out.
uint32_t unlink_slabs(FreeNode*& head, const SlabRun* full, size_t nfull)
{
    const auto by_slab = [](const SlabRun& run, uintptr_t slab) { return run.slab < slab; };
    uint32_t taken = 0;
    FreeNode* prev = nullptr;
    for (FreeNode* n = head; n;) {
        FreeNode* next = next_of(n);
        const SlabRun* at = std::lower_bound(full, full + nfull, slab_of(n), by_slab);
        if (at != full + nfull && at->slab == slab_of(n)) {
            if (prev)
                set_next(prev, next);
            else
                head = next;
            ++taken;
        } else {
            prev = n;
        }
        n = next;
    }
    return taken;
}

// The runs of blocks of one slab in free lists, in a growing array of the platform allocator.
struct SlabRuns {
    SlabRun* runs = nullptr;
    size_t count = 0;
    size_t capacity = 0;

    bool read(FreeNode* head)
    {
        for (FreeNode* n = head; n; n = next_of(n)) {
            if (count && runs[count - 1].slab == slab_of(n)) {
                ++runs[count - 1].blocks;
                continue;
            }
            if (count == capacity) {
                const size_t more = capacity ? 2 * capacity : 256;
                auto* grown = static_cast<SlabRun*>(std::realloc(runs, more * sizeof *runs));
                if (!grown)
                    return false;
                runs = grown;
                capacity = more;
            }
            runs[count++] = {slab_of(n), 1};
        }
        return true;
    }
};

// Blocks of a class's shared list one search reads: a thread list's spill, and never more than
// kSearchCap, so the list's lock is held only while they are cut off it.
constexpr uint32_t kSearchCap = 4096;
inline constexpr auto kSearchWindow = [] {
    std::array<uint32_t, kBlockClasses> at{};
    for (size_t c = 0; c < kBlockClasses; ++c)
        at[c] = std::min(kSpillAt[c] / 2, kSearchCap);
    return at;
}();

// The last block of a chain that holds one.
FreeNode* last_of(FreeNode* n)
{
    for (FreeNode* next; (next = next_of(n));)
        n = next;
    return n;
}

// Gives up the slabs of class c of pool all of whose blocks are free in the calling thread's
// list or in the front of the shared list (its window): they become spare slabs. The window is
// cut off the shared list while it is read and given back after, so other threads wait on the
// list only while it is cut; blocks in other threads' lists or further down the shared list
// are not seen, so a slab is given up only when no block of it is live or anywhere else. The
// class keeps a slab's worth of free blocks, so classes used a block at a time do not trade a
// slab at every turn. A class is searched again once its free blocks have grown by as many as
// the search would read, or doubled, since its last search, so searching costs a bounded share
// of the frees.
void give_up_free_slabs(Chain& own, SharedList& shared, unsigned pool, size_t c)
{
    const size_t per_slab = kSlabBytes / class_bytes(c);
    Chain window{};
    size_t total = 0;
    {
        std::lock_guard<std::mutex> guard(shared.lock);
        total = own.count + shared.count;
        const size_t reads = own.count + std::min<size_t>(shared.count, kSearchWindow[c]);
        if (total < 2 * per_slab || total < shared.searched + std::min(shared.searched, reads))
            return;
        shared.searched = total;
        shared.cut(window, kSearchWindow[c]);
    }
    // Free blocks of a slab mostly lie next to each other in a list, so the lists are read as
    // runs of one slab, which are then summed by slab.
    SlabRuns runs;
    size_t nfull = 0;
    if (runs.read(own.head) && runs.read(window.head)) {
        std::sort(runs.runs, runs.runs + runs.count,
                  [](const SlabRun& x, const SlabRun& y) { return x.slab < y.slab; });
        // The whole slabs go to the front of runs, in order.
        for (size_t i = 0; i < runs.count;) {
            const uintptr_t slab = runs.runs[i].slab;
            size_t blocks = 0;
            for (; i < runs.count && runs.runs[i].slab == slab; ++i)
                blocks += runs.runs[i].blocks;
            if (blocks == per_slab)
                runs.runs[nfull++] = {slab, blocks};
        }
    }
    size_t taken = 0;
    if (nfull) {
        SpareSlabs& spares = spare_slabs[pool];
        std::lock_guard<std::mutex> spare_guard(spares.lock);
        nfull = spares.reserve(std::min(nfull, total / per_slab - 1));
        if (nfull) {
            const uint32_t from_own = unlink_slabs(own.head, runs.runs, nfull);
            const uint32_t from_window = unlink_slabs(window.head, runs.runs, nfull);
            own.count -= from_own;
            window.count -= from_window;
            taken = from_own + from_window;
            for (size_t i = 0; i < nfull; ++i) {
                auto* slab = reinterpret_cast<char*>(runs.runs[i].slab);
                // Its blocks stay poisoned as free ones; the pages read zeros until carved again.
                madvise(slab, kSlabBytes, MADV_DONTNEED);
                spares.slabs[spares.count++] = slab;
            }
        }
    }
    std::free(runs.runs);
    FreeNode* last = window.head ? last_of(window.head) : nullptr;
    std::lock_guard<std::mutex> guard(shared.lock);
    if (last) {
        set_next(last, shared.head);
        shared.head = window.head;
        shared.count += window.count;
    }
    shared.searched -= std::min(shared.searched, taken);
}

using detail::t_block_cache;

// Gives the first n blocks of list to the shared list of c.
void spill(Chain& list, SharedList& shared, uint32_t n)
{
    if (n == 0 || !list.head)
        return;
    FreeNode* first = list.head;
    FreeNode* last = first;
    uint32_t moved = 1;
    FreeNode* rest = next_of(last);
    while (moved < n && rest) {
        last = rest;
        rest = next_of(last);
        ++moved;
    }
    list.head = rest;
    list.count -= moved;
    shared.give(first, last, moved);
}

struct CacheFlusher {
    ~CacheFlusher()
    {
        for (size_t p = 0; p < kBlockPools; ++p)
            for (size_t c = 0; c < kBlockClasses; ++c)
                spill(list_of(t_block_cache, p, c), shared_lists[p][c], t_block_cache.lists[p][c].count);
        t_block_cache.state = CacheState::dead;
    }
};
thread_local CacheFlusher flusher;

// The calling thread's cache, or null once the thread is exiting.
ThreadCache* thread_cache()
{
    if (t_block_cache.state == CacheState::live) [[likely]]
        return &t_block_cache;
    if (t_block_cache.state == CacheState::dead)
        return nullptr;
    t_block_cache.state = CacheState::live;
    (void)&flusher;  // constructs it, so it runs at thread exit
    return &t_block_cache;
}

// A block of class c of pool from the calling thread's list, refilled when empty; null when
// none can be had.
void* take_block(unsigned pool, size_t c)
{
    SharedList& shared = shared_lists[pool][c];
    ThreadCache* tc = thread_cache();
    if (!tc) [[unlikely]] {
        // An exiting thread takes one block; the rest of a fresh slab goes to the shared list.
        Chain some{};
        if (!shared.take(some, 1) && !carve_slab(some, pool, c))
            return nullptr;
        FreeNode* block = some.pop();
        if (some.head)
            spill(some, shared, some.count);
        return block;
    }
    Chain& list = list_of(*tc, pool, c);
    if (!list.head) [[unlikely]] {
        if (!shared.take(list, kRefillBatch)) {
            for (size_t other = 0; other < kBlockClasses; ++other)
                if (other != c)
                    give_up_free_slabs(list_of(*tc, pool, other), shared_lists[pool][other], pool, other);
            if (!carve_slab(list, pool, c))
                return nullptr;
        }
    }
    return list.pop();
}

}  // namespace

void* detail::small_block_alloc_slow(size_t bytes, BlockPool pool)
{
    void* block = take_block(static_cast<unsigned>(pool), class_of(bytes));
    if (block)
        unpoison(block, bytes);
    return block;
}

void detail::small_block_free_slow(void* block, size_t bytes, BlockPool pool)
{
    const size_t c = class_of(bytes);
    const auto p = static_cast<unsigned>(pool);
    poison_free(block, p, class_bytes(c));
    auto* node = static_cast<FreeNode*>(block);
    ThreadCache* tc = thread_cache();
    if (!tc) [[unlikely]] {
        shared_lists[p][c].give(node, node, 1);
        return;
    }
    Chain& list = list_of(*tc, p, c);
    list.push(node);
    if (list.count > kSpillAt[c]) [[unlikely]]
        spill(list, shared_lists[p][c], kSpillAt[c] / 2);
}

#else

void* detail::small_block_alloc_slow(size_t bytes, BlockPool)
{
    return std::malloc(bytes);
}

void detail::small_block_free_slow(void* block, size_t, BlockPool)
{
    std::free(block);
}

#endif

}  // namespace kiv::platform
