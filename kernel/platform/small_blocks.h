// Memory for small blocks: size classes of 16 bytes up to 512, in pools of their own, served
// from per-thread free lists that refill from one shared list per class, which is fed from
// 16 KB slabs. A directory of slabs tells whether an address is a block of a pool. A thread's
// list of a class holds at most about 256 KB: beyond that it gives half to the shared list, so
// blocks freed by a thread that did not make them go back to the threads that do. Slabs stay
// mapped for the life of the process: when a class needs a slab, a slab of another class of
// the pool whose blocks are all free in that thread's list or the front of the shared list is
// given up, its pages handed back to the system, and carved again for the class that needs it.
// Sanitizer builds of the kernel use the platform allocator directly, so its checks see every
// block; the pool's own tests keep it in, with free blocks poisoned under AddressSanitizer (but
// for the liveness word of pointer blocks).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/slab_directory.h"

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

// A pool kept in under AddressSanitizer poisons its free blocks.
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

namespace kiv::platform {

constexpr size_t kSmallBlockLimit = 512;
// Whether blocks come from the pool's slabs in this build (else from the platform allocator).
constexpr bool kSmallBlockPooled = KIV_SMALL_BLOCK_POOL != 0;

// Blocks of one pool never turn up in another.
enum class BlockPool : unsigned { general = 0, pointers = 1 };
constexpr unsigned kBlockPools = 2;
static_assert(kBlockClasses * kBlockGranule == kSmallBlockLimit);
static_assert(SlabDirectory::tag(kBlockPools, 0) <= 256, "tags are bytes");

namespace detail {

struct FreeNode {
    FreeNode* next;
};
struct FreeList {
    FreeNode* head;
    uint32_t count;
};
// fresh: the thread's flusher is not registered yet; dead: it has run at thread exit.
enum class CacheState : uint8_t { fresh, live, dead };
struct ThreadCache {
    FreeList lists[kBlockPools][kBlockClasses];
    CacheState state;
};
extern constinit thread_local ThreadCache t_block_cache __attribute__((tls_model("initial-exec")));

// Blocks a thread takes from the shared list at a time.
constexpr uint32_t kRefillBatch = 64;
// Bytes of one class a thread's list may hold before it gives half of them to the shared
// list, so a thread that frees what others made passes the blocks back.
constexpr size_t kThreadListBytes = 256 * 1024;

// Length of a thread's list of class c at which it spills: kThreadListBytes of blocks, and
// never less than two refills.
constexpr uint32_t spill_length(size_t c)
{
    const size_t n = kThreadListBytes / class_bytes(c);
    return static_cast<uint32_t>(n > 2 * kRefillBatch ? n : 2 * kRefillBatch);
}
inline constexpr auto kSpillAt = [] {
    std::array<uint32_t, kBlockClasses> at{};
    for (size_t c = 0; c < kBlockClasses; ++c)
        at[c] = spill_length(c);
    return at;
}();

// Everything but taking from and giving to a live thread's list of plain blocks.
void* small_block_alloc_slow(size_t bytes, BlockPool pool);
void small_block_free_slow(void* block, size_t bytes, BlockPool pool);

// The thread's lists are used inline where blocks are not poisoned.
constexpr bool kInlineLists = KIV_SMALL_BLOCK_POOL && !KIV_SMALL_BLOCK_POISON;

}  // namespace detail

// bytes bytes (1 to kSmallBlockLimit), 16-byte aligned, or null.
inline void* small_block_alloc(size_t bytes, BlockPool pool = BlockPool::general)
{
    if constexpr (detail::kInlineLists) {
        // A list that holds blocks belongs to a live thread: a dead one's lists are empty.
        detail::FreeList& list = detail::t_block_cache.lists[static_cast<unsigned>(pool)][class_of(bytes)];
        if (detail::FreeNode* n = list.head) [[likely]] {
            list.head = n->next;
            --list.count;
            return n;
        }
    }
    return detail::small_block_alloc_slow(bytes, pool);
}

// Gives back a block of small_block_alloc(bytes, pool), from any thread.
inline void small_block_free(void* block, size_t bytes, BlockPool pool = BlockPool::general)
{
    if constexpr (detail::kInlineLists) {
        const size_t c = class_of(bytes);
        detail::FreeList& list = detail::t_block_cache.lists[static_cast<unsigned>(pool)][c];
        if (detail::t_block_cache.state == detail::CacheState::live && list.count < detail::kSpillAt[c])
            [[likely]] {
            auto* n = static_cast<detail::FreeNode*>(block);
            n->next = list.head;
            list.head = n;
            ++list.count;
            return;
        }
    }
    detail::small_block_free_slow(block, bytes, pool);
}
// The bytes of the block's class when p is where a block of pool begins, live or free; else 0
// (always 0 without the pool). Reads nothing at p, so any address may be asked about.
inline size_t small_block_at(const void* p, BlockPool pool)
{
    return kSmallBlockPooled ? slab_block_at(p, static_cast<unsigned>(pool)) : 0;
}

}  // namespace kiv::platform
