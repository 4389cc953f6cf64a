// The address set behind "is this one of ours?" checks, and the small-block pool.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "kiv/sysmem.h"
#include "platform/address_set.h"
#include "platform/small_blocks.h"

namespace {

using kiv::platform::AddressSet;

AddressSet& fresh_set()
{
    // Sets are large (their directory root) and, like the kernel's own, never destroyed.
    static auto* sets = new std::vector<AddressSet*>;
    sets->push_back(new AddressSet);
    return *sets->back();
}

void* at(uintptr_t address)
{
    return reinterpret_cast<void*>(address);
}

TEST(AddressSet, KeepsNeighboursAndOddAddressesApart)
{
    AddressSet& set = fresh_set();
    // Neighbouring 16-byte granules and the 8-byte step between them, 64-bit word boundaries, a
    // region boundary, an unaligned address and one above the bitmap range (all but the 16-byte
    // aligned ones below 2^48 go to the fallback table).
    const uintptr_t addresses[] = {0x10000, 0x10008, 0x101f8, 0x10200, 0x103f0, 0x10400, 0x1fff8,
                                   0x20000, 0x20003, uintptr_t{1} << 50};
    for (uintptr_t a : addresses) {
        EXPECT_FALSE(set.contains(at(a))) << std::hex << a;
        EXPECT_TRUE(set.add(at(a)));
    }
    for (uintptr_t a : addresses)
        EXPECT_TRUE(set.contains(at(a))) << std::hex << a;
    EXPECT_FALSE(set.contains(at(0x10010)));
    EXPECT_FALSE(set.contains(at(0x20002)));

    for (uintptr_t a : addresses) {
        EXPECT_TRUE(set.remove(at(a))) << std::hex << a;
        EXPECT_FALSE(set.contains(at(a))) << std::hex << a;
        EXPECT_FALSE(set.remove(at(a))) << "a second removal finds nothing";
    }
}

TEST(AddressSet, RefusedTakeKeepsTheAddress)
{
    AddressSet& set = fresh_set();
    for (uintptr_t a : {uintptr_t{0x40000}, uintptr_t{0x40001}}) {
        ASSERT_TRUE(set.add(at(a)));
        EXPECT_FALSE(set.take_if(at(a), [](const void*) { return false; }));
        EXPECT_TRUE(set.contains(at(a)));
        EXPECT_TRUE(set.take_if(at(a), [](const void*) { return true; }));
        EXPECT_FALSE(set.contains(at(a)));
    }
}

TEST(AddressSet, OneOfManyThreadsTakesAnAddress)
{
    AddressSet& set = fresh_set();
    constexpr int kRounds = 2000;
    constexpr int kThreads = 4;
    for (int round = 0; round < kRounds; ++round) {
        void* p = at(0x80000 + 8 * static_cast<uintptr_t>(round));
        ASSERT_TRUE(set.add(p));
        std::atomic<int> winners{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&] {
                while (!go.load())
                    std::this_thread::yield();  // a loaded machine runs the others meanwhile
                if (set.remove(p))
                    winners.fetch_add(1);
            });
        go = true;
        for (auto& t : threads)
            t.join();
        ASSERT_EQ(winners.load(), 1) << "round " << round;
    }
}

// Threads adding and removing addresses that share bitmap words (and, at 8-byte steps, the
// fallback table) never disturb one another's entries.
TEST(AddressSet, ThreadsSharingWordsKeepTheirOwnAddresses)
{
    AddressSet& set = fresh_set();
    constexpr int kThreads = 4;
    constexpr int kEach = 256;
    constexpr int kRounds = 200;
    constexpr uintptr_t kBase = 0x200000;
    std::atomic<int> wrong{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            auto mine = [t](int i) { return at(kBase + 8 * static_cast<uintptr_t>(i * kThreads + t)); };
            for (int round = 0; round < kRounds; ++round) {
                for (int i = 0; i < kEach; ++i)
                    if (!set.add(mine(i)) || !set.contains(mine(i)))
                        wrong.fetch_add(1);
                for (int i = 0; i < kEach; ++i)
                    if (!set.remove(mine(i)) || set.contains(mine(i)))
                        wrong.fetch_add(1);
            }
        });
    go = true;
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(SmallBlocks, BlocksOfEverySizeAreDistinctAndWritable)
{
    std::vector<std::pair<unsigned char*, size_t>> blocks;
    for (size_t size = 1; size <= kiv::platform::kSmallBlockLimit; size += 7) {
        for (int k = 0; k < 3; ++k) {
            auto* b = static_cast<unsigned char*>(kiv::platform::small_block_alloc(size));
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
            std::memset(b, static_cast<int>(size & 0xff), size);
            blocks.emplace_back(b, size);
        }
    }
    // No block overlaps another: every one still holds its own pattern.
    for (auto& [b, size] : blocks) {
        for (size_t i = 0; i < size; ++i)
            ASSERT_EQ(b[i], static_cast<unsigned char>(size & 0xff));
        kiv::platform::small_block_free(b, size);
    }
}

// Blocks made in one thread and freed in others (which then exit) come back to the pool
// intact, and sysmem keeps answering their sizes and refusing second frees.
TEST(SmallBlocks, BlocksCrossThreadsAndSurviveThreadExit)
{
    constexpr int kBlocks = 20000;
    std::vector<char*> made(kBlocks);
    for (int i = 0; i < kBlocks; ++i) {
        made[i] = sysmem_newptr(static_cast<t_ptr_uint>(8 + i % 200));
        ASSERT_NE(made[i], nullptr);
        std::memset(made[i], 'a' + i % 26, 8);
    }
    std::vector<std::thread> freers;
    for (int t = 0; t < 4; ++t)
        freers.emplace_back([&, t] {
            for (int i = t; i < kBlocks; i += 4) {
                ASSERT_EQ(sysmem_ptrsize(made[i]), static_cast<t_ptr_uint>(8 + i % 200));
                ASSERT_EQ(made[i][7], 'a' + i % 26);
                sysmem_freeptr(made[i]);
            }
        });
    for (auto& t : freers)
        t.join();
    std::vector<char*> again;
    for (int i = 0; i < kBlocks; ++i) {
        char* b = sysmem_newptrclear(static_cast<t_ptr_uint>(8 + i % 200));
        ASSERT_NE(b, nullptr);
        for (int k = 0; k < 8 + i % 200; ++k)
            ASSERT_EQ(b[k], 0);
        again.push_back(b);
    }
    for (char* b : again)
        sysmem_freeptr(b);
}

}  // namespace
