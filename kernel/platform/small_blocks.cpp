#include "platform/small_blocks.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include <pthread.h>

// Sanitizer builds of the kernel leave the pool out, so their checks see every block; a
// build may keep it in by defining KIV_SMALL_BLOCK_POOL=1 (the pool's own test program does).
#ifndef KIV_SMALL_BLOCK_POOL
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KIV_SMALL_BLOCK_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KIV_SMALL_BLOCK_POOL 0
#endif
#endif
#endif
#ifndef KIV_SMALL_BLOCK_POOL
#define KIV_SMALL_BLOCK_POOL 1
#endif

#if KIV_SMALL_BLOCK_POOL && defined(__SANITIZE_ADDRESS__)
#define KIV_SMALL_BLOCK_POISON 1
#elif KIV_SMALL_BLOCK_POOL && defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIV_SMALL_BLOCK_POISON 1
#endif
#endif
#ifndef KIV_SMALL_BLOCK_POISON
#define KIV_SMALL_BLOCK_POISON 0
#endif

#if KIV_SMALL_BLOCK_POISON
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace kiv::platform {

#if KIV_SMALL_BLOCK_POOL

namespace {

constexpr size_t kGranule = 16;
constexpr size_t kClasses = kSmallBlockLimit / kGranule;
constexpr size_t kSlabBytes = 16 * 1024;
// Blocks a thread takes from the shared list at a time.
constexpr uint32_t kRefillBatch = 64;
// Bytes of one class a thread's list may hold before it gives half of them to the shared
// list, so a thread that frees what others made passes the blocks back.
constexpr size_t kThreadListBytes = 256 * 1024;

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

struct FreeNode {
    FreeNode* next;
};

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

struct FreeList {
    FreeNode* head;
    uint32_t count;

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

size_t class_of(size_t bytes)
{
    return (bytes + kGranule - 1) / kGranule - 1;
}

constexpr size_t class_bytes(size_t c)
{
    return (c + 1) * kGranule;
}

// Length of a thread's list of class c at which it spills: kThreadListBytes of blocks, and
// never less than two refills.
constexpr uint32_t spill_length(size_t c)
{
    const size_t n = kThreadListBytes / class_bytes(c);
    return static_cast<uint32_t>(n > 2 * kRefillBatch ? n : 2 * kRefillBatch);
}

constexpr auto kSpillAt = [] {
    std::array<uint32_t, kClasses> at{};
    for (size_t c = 0; c < kClasses; ++c)
        at[c] = spill_length(c);
    return at;
}();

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
    uint32_t take(FreeList& list, uint32_t n)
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

constinit SharedList shared[kClasses];

// A child of fork() gets the shared lists unlocked and whole: no other thread can hold one
// of their locks across the fork.
void lock_all_shared()
{
    for (SharedList& l : shared)
        l.lock.lock();
}
void unlock_all_shared()
{
    for (size_t c = kClasses; c-- > 0;)
        shared[c].lock.unlock();
}
const int fork_handlers_installed = pthread_atfork(lock_all_shared, unlock_all_shared, unlock_all_shared);

// Cuts a new slab into blocks of class c, all pushed on list; false when no slab can be had.
bool carve_slab(FreeList& list, size_t c)
{
    const size_t size = class_bytes(c);
    const size_t n = kSlabBytes / size;
    auto* slab = static_cast<char*>(std::malloc(n * size));
    if (!slab)
        return false;
#if KIV_SMALL_BLOCK_POISON
    __lsan_ignore_object(slab);  // kept for the life of the process
#endif
    poison(slab, n * size);
    for (size_t i = n; i-- > 0;)
        list.push(reinterpret_cast<FreeNode*>(slab + i * size));
    return true;
}

struct ThreadCache {
    FreeList lists[kClasses];
    // Set once the thread's flusher is registered; dead once it has run at thread exit.
    bool registered;
    bool dead;
};

// Trivially destructible, so it stays usable while the thread's other objects are destroyed.
thread_local constinit ThreadCache cache{};

// Gives the first n blocks of list to the shared list of c.
void spill(FreeList& list, size_t c, uint32_t n)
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
    shared[c].give(first, last, moved);
}

struct CacheFlusher {
    ~CacheFlusher()
    {
        for (size_t c = 0; c < kClasses; ++c)
            spill(cache.lists[c], c, cache.lists[c].count);
        cache.dead = true;
    }
};
thread_local CacheFlusher flusher;

// The calling thread's cache, or null once the thread is exiting.
ThreadCache* thread_cache()
{
    if (!cache.registered) [[unlikely]] {
        if (cache.dead)
            return nullptr;
        cache.registered = true;
        (void)&flusher;  // constructs it, so it runs at thread exit
    }
    return cache.dead ? nullptr : &cache;
}

// A block of class c from the calling thread's list, refilled when empty; null when none can be had.
void* take_block(size_t c)
{
    ThreadCache* tc = thread_cache();
    if (!tc) [[unlikely]] {
        FreeList one{};
        if (!shared[c].take(one, 1))
            return std::malloc(class_bytes(c));  // joins the class's lists when freed
        return one.pop();
    }
    FreeList& list = tc->lists[c];
    if (!list.head) [[unlikely]] {
        if (!shared[c].take(list, kRefillBatch) && !carve_slab(list, c))
            return nullptr;
    }
    return list.pop();
}

}  // namespace

void* small_block_alloc(size_t bytes)
{
    void* block = take_block(class_of(bytes));
    if (block)
        unpoison(block, bytes);
    return block;
}

void small_block_free(void* block, size_t bytes)
{
    const size_t c = class_of(bytes);
    poison(block, class_bytes(c));
    auto* node = static_cast<FreeNode*>(block);
    ThreadCache* tc = thread_cache();
    if (!tc) [[unlikely]] {
        shared[c].give(node, node, 1);
        return;
    }
    FreeList& list = tc->lists[c];
    list.push(node);
    if (list.count > kSpillAt[c]) [[unlikely]]
        spill(list, c, kSpillAt[c] / 2);
}

#else

void* small_block_alloc(size_t bytes)
{
    return std::malloc(bytes);
}

void small_block_free(void* block, size_t)
{
    std::free(block);
}

#endif

}  // namespace kiv::platform
