// Pointer blocks: a 16-byte header {size, magic} before the caller's bytes.
//
// Small blocks come from a pool of their own, whose slab directory tells without reading the
// address whether it is where one of its blocks begins; the magic is then the block's
// liveness, and a free takes it away with one compare-and-swap, so of two threads freeing
// one block only one releases it. Every other live block is entered in a registry of
// addresses, which a free takes it out of first. Either way a pointer that was never made
// here, or was already freed, is recognised without reading released or unmapped memory.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "kiv/post.h"
#include "kiv/sysmem.h"
#include "platform/address_set.h"
#include "platform/page_align.h"
#include "platform/small_blocks.h"

namespace {

struct BlockHeader {
    uint64_t size;
    uint64_t magic;
};
static_assert(sizeof(BlockHeader) == SYSMEM_HEADER_SIZE);

// Largest size whose allocation (with the header) stays a valid object size.
constexpr t_ptr_uint kMaxBlockSize = PTRDIFF_MAX - SYSMEM_HEADER_SIZE;

using kiv::platform::BlockPool;
using kiv::platform::kSmallBlockLimit;
using kiv::platform::kSmallBlockPooled;

BlockHeader* header_of(void* block)
{
    return reinterpret_cast<BlockHeader*>(static_cast<char*>(block) - SYSMEM_HEADER_SIZE);
}

std::atomic_ref<uint64_t> magic_of(BlockHeader* head)
{
    return std::atomic_ref<uint64_t>(head->magic);
}

// Blocks the pool serves need no entry in the registry.
bool pooled(size_t total)
{
    return kSmallBlockPooled && total <= kSmallBlockLimit;
}

// Live blocks by address, taken out first by a free; take() accepts only a block whose magic
// is intact.
class LiveBlocks {
public:
    bool add(void* block) { return set_.add(block); }

    bool take(void* block)
    {
        return set_.take_if(block, [](const void* p) {
            return magic_of(header_of(const_cast<void*>(p))).load(std::memory_order_relaxed) == SYSMEM_MAGIC;
        });
    }

private:
    kiv::platform::AddressSet set_;
};

constinit LiveBlocks live_blocks;

// The bytes of the pool block holding block's header when the pool made it, else 0.
__attribute__((always_inline)) inline size_t pool_block_of(const void* block)
{
    const auto head = reinterpret_cast<uintptr_t>(block) - SYSMEM_HEADER_SIZE;
    return kiv::platform::small_block_at(reinterpret_cast<const void*>(head), BlockPool::pointers);
}

// Takes the liveness of a pool block: true for the one caller that finds it live.
__attribute__((always_inline)) inline bool take_pool_block(void* block)
{
    uint64_t expected = SYSMEM_MAGIC;
    return magic_of(header_of(block))
        .compare_exchange_strong(expected, 0, std::memory_order_acq_rel, std::memory_order_relaxed);
}

// Makes the caller the one owner of a live block: false for a pointer that is not one.
bool take_live(void* block)
{
    if (pool_block_of(block))
        return take_pool_block(block);
    return live_blocks.take(block);
}

// A small block from the pool, or null when the pool cannot serve size (the general path then
// decides).
__attribute__((always_inline)) inline t_ptr new_pool_block(t_ptr_uint size)
{
    if (!kSmallBlockPooled || size - 1 >= kSmallBlockLimit - SYSMEM_HEADER_SIZE)
        return nullptr;
    void* raw = kiv::platform::small_block_alloc(size + SYSMEM_HEADER_SIZE, BlockPool::pointers);
    if (!raw)
        return nullptr;
    auto* head = static_cast<BlockHeader*>(raw);
    head->size = size;
    magic_of(head).store(SYSMEM_MAGIC, std::memory_order_release);
    return static_cast<char*>(raw) + SYSMEM_HEADER_SIZE;
}

// Header and caller's bytes: small ones from the block pool, the rest from the heap.
void* raw_alloc(size_t total, bool clear)
{
    if (total > kSmallBlockLimit)
        return clear ? std::calloc(1, total) : std::malloc(total);
    void* raw = kiv::platform::small_block_alloc(total, BlockPool::pointers);
    if (raw && clear)
        std::memset(raw, 0, total);
    return raw;
}

void raw_free(void* raw, size_t total)
{
    if (total > kSmallBlockLimit)
        std::free(raw);
    else
        kiv::platform::small_block_free(raw, total, BlockPool::pointers);
}

t_ptr new_block(t_ptr_uint size, bool clear)
{
    if (size == 0)
        return nullptr;
    if (size <= kMaxBlockSize) {
        const size_t total = size + SYSMEM_HEADER_SIZE;
        void* raw = raw_alloc(total, clear);
        if (raw) {
            auto* head = static_cast<BlockHeader*>(raw);
            head->size = size;
            magic_of(head).store(SYSMEM_MAGIC, std::memory_order_release);
            t_ptr block = static_cast<char*>(raw) + SYSMEM_HEADER_SIZE;
            if (pooled(total) || live_blocks.add(block))
                return block;
            raw_free(raw, total);
        }
    }
    cpost("sysmem_newptr: unable to allocate block of size %d!\n", static_cast<int>(size));
    return nullptr;
}

// Releases a block take_live() gave the caller.
void release_block(void* block)
{
    BlockHeader* head = header_of(block);
    magic_of(head).store(0, std::memory_order_relaxed);
    raw_free(head, head->size + SYSMEM_HEADER_SIZE);
}

void report_bad_free(void* block)
{
    cpost("sysmem_freeptr: trying to free bad ptr %p\n", block);
}

t_ptr resize_block(void* block, t_ptr_uint newsize, bool clear)
{
    if (!block)
        return new_block(newsize, clear);
    const bool live = take_live(block);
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
std::atomic<t_hashtab*> page_align_table_made{nullptr};

}  // namespace

t_hashtab* kiv::platform::page_align_table()
{
    return page_align_table_made.load(std::memory_order_acquire);
}

extern "C" {

KIV_EXPORT t_ptr sysmem_newptr(t_ptr_uint size)
{
    if (t_ptr block = new_pool_block(size))
        return block;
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
    if (const size_t bytes = pool_block_of(block)) {
        if (take_pool_block(block))
            kiv::platform::small_block_free(header_of(block), bytes, BlockPool::pointers);
        else
            report_bad_free(block);
        return;
    }
    if (!take_live(block)) {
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
        std::call_once(page_align_table_once,
                       [] { page_align_table_made.store(hashtab_new(kPageAlignSlots), std::memory_order_release); });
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
