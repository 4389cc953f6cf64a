// Which addresses the pool owns: where a block of a pool begins in one of its slabs, whatever
// thread made it and whether it is live or free; nothing else.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "platform/small_blocks.h"

namespace {

using kiv::platform::BlockPool;
using kiv::platform::class_bytes;
using kiv::platform::class_of;
using kiv::platform::kSlabBytes;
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

uintptr_t slab_of(const void* p)
{
    return reinterpret_cast<uintptr_t>(p) & ~uintptr_t{kSlabBytes - 1};
}

// Takes blocks of bytes of pool in the calling thread until none of the class is free in its
// list or the shared list: until a slab is carved for the class, which hands out its
// blocks in order from the slab's start and leaves the thread's list empty once all are taken.
// Other tests leave free blocks of every class in the shared lists. The blocks taken, live.
std::vector<char*> take_every_free_block(size_t bytes, BlockPool pool = BlockPool::general)
{
    const size_t c = class_of(bytes);
    const size_t size = class_bytes(c);
    const size_t per_slab = kSlabBytes / size;
    const kiv::platform::detail::FreeList& list =
        kiv::platform::detail::t_block_cache.lists[static_cast<unsigned>(pool)][c];
    std::vector<char*> taken;
    while (taken.size() < 256 * per_slab) {
        auto* b = static_cast<char*>(small_block_alloc(bytes, pool));
        if (!b)
            break;
        taken.push_back(b);
        if (slab_of(b) != reinterpret_cast<uintptr_t>(b) || list.count != per_slab - 1)
            continue;
        bool carved = true;
        for (size_t i = 1; i < per_slab; ++i) {
            taken.push_back(static_cast<char*>(small_block_alloc(bytes, pool)));
            carved = carved && taken.back() == b + i * size;
        }
        if (carved && list.count == 0)
            return taken;
    }
    ADD_FAILURE() << "no slab was carved for " << bytes << " bytes after " << taken.size() << " blocks";
    return taken;
}

// Slabs of one class whose blocks are all freed serve another class of the pool; a slab with
// one block still live keeps its class. Either way the directory answers for each address what
// its slab holds now: a block start of the new class, nothing for an old block start that is
// not one, the old size for a live old block. Classes of their own, so other tests' blocks
// do not mix in.
TEST(SlabBlocks, WhollyFreeSlabsServeAnotherClassAndTheDirectoryFollows)
{
    struct Case {
        BlockPool pool;
        size_t old_bytes, new_bytes;
        bool keep_one_live;
    };
    const Case cases[] = {
        {BlockPool::general, 384, 448, false},
        {BlockPool::general, 400, 464, true},
        {BlockPool::pointers, 416, 480, false},
        {BlockPool::pointers, 432, 496, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pool " << static_cast<unsigned>(c.pool) << ", " << c.old_bytes << " to "
                                        << c.new_bytes << (c.keep_one_live ? ", one block kept live" : ""));
        const size_t old_size = class_bytes(class_of(c.old_bytes));
        const size_t new_size = class_bytes(class_of(c.new_bytes));
        const size_t old_per_slab = kSlabBytes / old_size;
        // The new class has no free block at hand, so it needs a slab.
        const std::vector<char*> held = take_every_free_block(c.new_bytes, c.pool);
        std::vector<char*> old_blocks;
        for (size_t i = 0; i < 4 * old_per_slab; ++i)
            old_blocks.push_back(static_cast<char*>(small_block_alloc(c.old_bytes, c.pool)));
        std::set<uintptr_t> old_slabs;
        for (char* b : old_blocks) {
            ASSERT_NE(b, nullptr);
            old_slabs.insert(slab_of(b));
        }
        // One live block in each slab when kept.
        std::set<uintptr_t> kept_in;
        std::vector<char*> live;
        for (char* b : old_blocks)
            if (c.keep_one_live && kept_in.insert(slab_of(b)).second) {
                std::memset(b, 0x5a, c.old_bytes);
                live.push_back(b);
            } else {
                small_block_free(b, c.old_bytes, c.pool);
            }

        std::vector<char*> new_blocks;
        std::vector<char*> in_old_slabs;
        for (size_t i = 0; i < 2 * kSlabBytes / new_size; ++i) {
            auto* b = static_cast<char*>(small_block_alloc(c.new_bytes, c.pool));
            ASSERT_NE(b, nullptr);
            new_blocks.push_back(b);
            if (old_slabs.count(slab_of(b)))
                in_old_slabs.push_back(b);
        }
        if (c.keep_one_live) {
            EXPECT_TRUE(in_old_slabs.empty()) << "a slab with a live block changed class";
            for (char* b : live) {
                EXPECT_EQ(small_block_at(b, c.pool), old_size);
                EXPECT_EQ(b[0], 0x5a);
                EXPECT_EQ(b[c.old_bytes - 1], 0x5a);
            }
        } else {
            ASSERT_FALSE(in_old_slabs.empty()) << "no wholly free slab served the new class";
            for (char* b : in_old_slabs)
                EXPECT_EQ(small_block_at(b, c.pool), new_size);
            for (char* b : old_blocks) {
                if (!old_slabs.count(slab_of(b)))
                    continue;
                const uintptr_t offset = reinterpret_cast<uintptr_t>(b) & (kSlabBytes - 1);
                bool carved_again = false;
                for (char* n : in_old_slabs)
                    carved_again = carved_again || slab_of(n) == slab_of(b);
                if (carved_again) {
                    EXPECT_EQ(small_block_at(b, c.pool), offset % new_size == 0 ? new_size : 0u) << offset;
                }
            }
        }
        for (char* b : new_blocks)
            small_block_free(b, c.new_bytes, c.pool);
        for (char* b : live)
            small_block_free(b, c.old_bytes, c.pool);
        for (char* b : held)
            small_block_free(b, c.new_bytes, c.pool);
    }
}

// A class that uses a block at a time keeps its one slab of free blocks when another class
// needs a slab, so the two do not trade a slab (its pages handed back and faulted in again) at
// every turn. Classes no other test here uses, in a thread of its own, so no other free
// blocks of theirs are at hand.
TEST(SlabBlocks, AClassKeepsItsLastSlabOfFreeBlocksWhenAnotherNeedsOne)
{
    constexpr BlockPool kPool = BlockPool::pointers;
    constexpr size_t kOne = 448, kOther = 464;
    std::thread([] {
        for (int turn = 0; turn < 3; ++turn) {
            SCOPED_TRACE(testing::Message() << "turn " << turn);
            void* one = small_block_alloc(kOne, kPool);
            ASSERT_NE(one, nullptr);
            small_block_free(one, kOne, kPool);
            void* other = small_block_alloc(kOther, kPool);
            ASSERT_NE(other, nullptr);
            small_block_free(other, kOther, kPool);
            EXPECT_NE(slab_of(one), slab_of(other));
            EXPECT_EQ(small_block_at(one, kPool), class_bytes(class_of(kOne)));
        }
    }).join();
}

// Pages of the slab that lie in memory, out of its pages.
size_t resident_pages(uintptr_t slab)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> in(kSlabBytes / page);
    if (mincore(reinterpret_cast<void*>(slab), kSlabBytes, in.data()) != 0)
        return in.size();
    size_t n = 0;
    for (unsigned char p : in)
        n += p & 1;
    return n;
}

// Wholly free slabs are found when their blocks were freed by a thread that has exited (they
// lie in the shared list), in whole or in part. A slab given up hands its pages back until it
// is carved again, and once the old class is made again no slab holds blocks of both classes.
// Each case in a thread of its own, with classes no other test here uses but in passing; the
// free blocks of the new class that other tests left are taken first.
TEST(SlabBlocks, SlabsFreedThroughTheSharedListServeAnotherClassOnce)
{
    struct Case {
        const char* name;
        size_t old_bytes, new_bytes;
        bool half_freed_here;
    };
    const Case cases[] = {
        {"all freed by a thread that exits", 336, 352, false},
        {"half freed here, half by a thread that exits", 368, 416, true},
    };
    for (const Case& c : cases)
        std::thread([&c] {
            SCOPED_TRACE(c.name);
            // The new class has no free block at hand, so it needs a slab.
            const std::vector<char*> held = take_every_free_block(c.new_bytes);
            const size_t old_per_slab = kSlabBytes / class_bytes(class_of(c.old_bytes));
            std::vector<char*> old_blocks;
            std::set<uintptr_t> old_slabs;
            for (size_t i = 0; i < 4 * old_per_slab; ++i) {
                old_blocks.push_back(static_cast<char*>(small_block_alloc(c.old_bytes)));
                ASSERT_NE(old_blocks.back(), nullptr);
                old_slabs.insert(slab_of(old_blocks.back()));
            }
            std::thread([&] {
                for (size_t i = 0; i < old_blocks.size(); i += c.half_freed_here ? 2 : 1)
                    small_block_free(old_blocks[i], c.old_bytes);
            }).join();
            if (c.half_freed_here)
                for (size_t i = 1; i < old_blocks.size(); i += 2)
                    small_block_free(old_blocks[i], c.old_bytes);

            struct Live {
                char* p;
                size_t bytes;
                unsigned char fill;
            };
            std::vector<Live> live;
            auto make = [&live](size_t bytes, size_t count, unsigned char fill) {
                for (size_t i = 0; i < count; ++i) {
                    auto* b = static_cast<char*>(small_block_alloc(bytes));
                    ASSERT_NE(b, nullptr);
                    std::memset(b, fill, bytes);
                    live.push_back({b, bytes, fill});
                }
            };
            make(c.new_bytes, 1, 0xb2);
            ASSERT_TRUE(old_slabs.count(slab_of(live[0].p))) << "no wholly free slab served the new class";
            size_t given_back = 0;
            for (uintptr_t slab : old_slabs)
                given_back += slab != slab_of(live[0].p) && resident_pages(slab) == 0;
            EXPECT_GE(given_back, 1u) << "no slab waiting for a class handed its pages back";

            make(c.new_bytes, 2 * kSlabBytes / class_bytes(class_of(c.new_bytes)), 0xb2);
            make(c.old_bytes, 4 * old_per_slab, 0xa1);
            std::map<uintptr_t, std::set<size_t>> classes_in;
            for (const Live& l : live) {
                classes_in[slab_of(l.p)].insert(l.bytes);
                EXPECT_EQ(small_block_at(l.p, BlockPool::general), class_bytes(class_of(l.bytes)));
            }
            for (const auto& [slab, classes] : classes_in)
                EXPECT_EQ(classes.size(), 1u) << "a slab holds blocks of two classes";
            for (const Live& l : live) {
                for (size_t i = 0; i < l.bytes; ++i)
                    if (static_cast<unsigned char>(l.p[i]) != l.fill) {
                        ADD_FAILURE() << "a block was overwritten";
                        break;
                    }
                small_block_free(l.p, l.bytes);
            }
            for (char* b : held)
                small_block_free(b, c.new_bytes);
        }).join();
}

}  // namespace
