#include "platform/small_blocks.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <pthread.h>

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

    void give(FreeNode* first, FreeNode* last, size_t n)
    {
        std::lock_guard<std::mutex> guard(lock);
        set_next(last, head);
        head = first;
        count += n;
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
        return moved;
    }
};

constinit SharedList shared_lists[kBlockPools][kBlockClasses];

// A child of fork() gets the shared lists unlocked and whole: no other thread can hold one
// of their locks across the fork.
void lock_all_shared()
{
    for (auto& pool : shared_lists)
        for (SharedList& l : pool)
            l.lock.lock();
}
void unlock_all_shared()
{
    for (size_t p = kBlockPools; p-- > 0;)
        for (size_t c = kBlockClasses; c-- > 0;)
            shared_lists[p][c].lock.unlock();
}
const int fork_handlers_installed = pthread_atfork(lock_all_shared, unlock_all_shared, unlock_all_shared);

// Cuts a new slab into blocks of class c of pool, all pushed on list; false when no slab can be had.
bool carve_slab(Chain& list, unsigned pool, size_t c)
{
    const size_t size = class_bytes(c);
    const size_t n = kSlabBytes / size;
    auto* slab = static_cast<char*>(std::aligned_alloc(kSlabBytes, kSlabBytes));
    if (!slab)
        return false;
    // Zeroed, so no block starts with what an earlier owner of the memory left there.
    std::memset(slab, 0, kSlabBytes);
    if (!g_slabs.enter(reinterpret_cast<uintptr_t>(slab), SlabDirectory::tag(pool, c))) {
        std::free(slab);
        return false;
    }
#if KIV_SMALL_BLOCK_POISON
    __lsan_ignore_object(slab);  // kept for the life of the process
#endif
    for (size_t i = n; i-- > 0;) {
        poison_free(slab + i * size, pool, size);
        list.push(reinterpret_cast<FreeNode*>(slab + i * size));
    }
    return true;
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
        if (!shared.take(list, kRefillBatch) && !carve_slab(list, pool, c))
            return nullptr;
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
