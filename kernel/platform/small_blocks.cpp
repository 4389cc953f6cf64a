#include "platform/small_blocks.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>

#include <pthread.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KIV_SMALL_BLOCK_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KIV_SMALL_BLOCK_POOL 0
#endif
#endif
#ifndef KIV_SMALL_BLOCK_POOL
#define KIV_SMALL_BLOCK_POOL 1
#endif

namespace kiv::platform {

#if KIV_SMALL_BLOCK_POOL

namespace {

constexpr size_t kGranule = 16;
constexpr size_t kClasses = kSmallBlockLimit / kGranule;
constexpr size_t kSlabBytes = 16 * 1024;
// A thread's list longer than this gives half of itself to the shared list.
constexpr uint32_t kSpillAt = 1u << 22;
// Blocks a thread takes from the shared list at a time.
constexpr uint32_t kRefillBatch = 64;

struct FreeNode {
    FreeNode* next;
};

struct FreeList {
    FreeNode* head;
    uint32_t count;

    void push(FreeNode* n)
    {
        n->next = head;
        head = n;
        ++count;
    }
    FreeNode* pop()
    {
        FreeNode* n = head;
        head = n->next;
        --count;
        return n;
    }
};

size_t class_of(size_t bytes)
{
    return (bytes + kGranule - 1) / kGranule - 1;
}

size_t class_bytes(size_t c)
{
    return (c + 1) * kGranule;
}

// The shared list of one class. A chain is moved in and out whole.
struct alignas(64) SharedList {
    std::mutex lock;
    FreeNode* head = nullptr;
    size_t count = 0;

    void give(FreeNode* first, FreeNode* last, size_t n)
    {
        std::lock_guard<std::mutex> guard(lock);
        last->next = head;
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
            head = node->next;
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
    while (moved < n && last->next) {
        last = last->next;
        ++moved;
    }
    list.head = last->next;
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

}  // namespace

void* small_block_alloc(size_t bytes)
{
    const size_t c = class_of(bytes);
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

void small_block_free(void* block, size_t bytes)
{
    const size_t c = class_of(bytes);
    auto* node = static_cast<FreeNode*>(block);
    ThreadCache* tc = thread_cache();
    if (!tc) [[unlikely]] {
        shared[c].give(node, node, 1);
        return;
    }
    FreeList& list = tc->lists[c];
    list.push(node);
    if (list.count > kSpillAt) [[unlikely]]
        spill(list, c, kSpillAt / 2);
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
