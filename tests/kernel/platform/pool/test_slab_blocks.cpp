// Which addresses the pool owns: where a block of a pool begins in one of its slabs, whatever
// thread made it and whether it is live or free; nothing else.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <thread>

#include "platform/small_blocks.h"

namespace {

using kiv::platform::BlockPool;
using kiv::platform::class_bytes;
using kiv::platform::class_of;
using kiv::platform::small_block_alloc;
using kiv::platform::small_block_at;
using kiv::platform::small_block_free;

BlockPool other(BlockPool pool)
{
    return pool == BlockPool::general ? BlockPool::pointers : BlockPool::general;
}

TEST(SlabBlocks, BlockStartsOfAPoolAreFoundLiveAndFreeAndNothingElse)
{
    for (BlockPool pool : {BlockPool::general, BlockPool::pointers})
        for (size_t bytes : {size_t{1}, size_t{16}, size_t{17}, size_t{100}, size_t{511}, size_t{512}}) {
            SCOPED_TRACE(testing::Message() << "pool " << static_cast<unsigned>(pool) << ", " << bytes << " bytes");
            const size_t size = class_bytes(class_of(bytes));
            auto* b = static_cast<char*>(small_block_alloc(bytes, pool));
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(small_block_at(b, pool), size);
            EXPECT_EQ(small_block_at(b, other(pool)), 0u);
            EXPECT_EQ(small_block_at(b + 8, pool), 0u);
            EXPECT_EQ(small_block_at(b - 1, pool), 0u);
            small_block_free(b, bytes, pool);
            EXPECT_EQ(small_block_at(b, pool), size) << "a free block stays the pool's";
        }
}

TEST(SlabBlocks, AddressesOutsideTheSlabsAreNotBlocks)
{
    alignas(16) char on_stack[64];
    void* from_heap = std::malloc(64);
    const void* const outside[] = {nullptr, on_stack, from_heap, reinterpret_cast<void*>(uintptr_t{1} << 47),
                                   reinterpret_cast<void*>(~uintptr_t{0} - 15)};
    for (const void* p : outside)
        for (BlockPool pool : {BlockPool::general, BlockPool::pointers})
            EXPECT_EQ(small_block_at(p, pool), 0u) << p;
    std::free(from_heap);
}

// A thread whose lists are gone (it is exiting) still gets blocks from the slabs.
TEST(SlabBlocks, BlocksMadeWhileAThreadExitsAreSlabBlocks)
{
    struct AtExit {
        size_t* out = nullptr;
        ~AtExit()
        {
            void* b = small_block_alloc(48, BlockPool::pointers);
            *out = b ? small_block_at(b, BlockPool::pointers) : 1;
            small_block_free(b, 48, BlockPool::pointers);
        }
    };
    size_t found = 0;
    std::thread([&] {
        // Made before the pool's own per-thread object, so destroyed after it.
        thread_local AtExit probe;
        probe.out = &found;
        small_block_free(small_block_alloc(48, BlockPool::pointers), 48, BlockPool::pointers);
    }).join();
    EXPECT_EQ(found, class_bytes(class_of(48)));
}

}  // namespace
