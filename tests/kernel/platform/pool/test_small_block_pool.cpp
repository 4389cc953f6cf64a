// The small-block pool on its own, built in whatever the sanitizer: blocks handed between
// threads, resident memory under a steady hand-off, and (under AddressSanitizer) the poisoning
// of free blocks.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/small_blocks.h"

namespace {

using kiv::platform::small_block_alloc;
using kiv::platform::small_block_free;

// Resident memory of the process, in bytes (VmRSS).
long long resident_bytes()
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmRSS: %lld kB", &kb) == 1)
            break;
    std::fclose(f);
    return kb < 0 ? -1 : kb * 1024;
}

// A fixed ring of block pointers between one producer and one consumer thread. Each side
// rereads the other's index only when the ring looks full or empty.
class Ring {
public:
    explicit Ring(size_t slots) : slots_(slots) {}

    bool push(void* p)
    {
        const size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - seen_head_ == slots_.size()) {
            seen_head_ = head_.load(std::memory_order_acquire);
            if (tail - seen_head_ == slots_.size())
                return false;
        }
        slots_[tail % slots_.size()] = p;
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }
    void* pop()
    {
        const size_t head = head_.load(std::memory_order_relaxed);
        if (head == seen_tail_) {
            seen_tail_ = tail_.load(std::memory_order_acquire);
            if (head == seen_tail_)
                return nullptr;
        }
        void* p = slots_[head % slots_.size()];
        head_.store(head + 1, std::memory_order_release);
        return p;
    }

private:
    std::vector<void*> slots_;
    alignas(64) std::atomic<size_t> head_{0};
    size_t seen_tail_ = 0;  // consumer's
    alignas(64) std::atomic<size_t> tail_{0};
    size_t seen_head_ = 0;  // producer's
};

// One thread makes blocks, another frees them, a few thousand live at a time: the freeing
// thread must pass the blocks back instead of keeping them, so the pool stays the size of the
// live set. Each block carries its number, checked by the freeing thread. Bounded are the pages
// the blocks come from (every eighth block's page is noted) and, but under ThreadSanitizer, the
// process's resident memory: that sanitizer's own records of the threads' accesses grow past
// the bound as they run.
TEST(SmallBlockPool, HandOffBetweenTwoThreadsKeepsResidentMemoryBounded)
{
    constexpr size_t kBlockBytes = 256;
    constexpr uint64_t kBlocks = 10'000'000;
    constexpr long long kBound = 4 << 20;
    // Resident memory is measured from the point where both threads run (the sanitizers'
    // own memory for a thread is made when it starts).
    constexpr uint64_t kWarmUp = 65536;
    Ring ring(4096);
    std::atomic<bool> over{false};
    long long before = 0;
    std::unordered_set<uintptr_t> pages;  // the consumer's
#if defined(__SANITIZE_THREAD__)
    constexpr bool kResidentBounded = false;
#else
    constexpr bool kResidentBounded = true;
#endif

    std::thread consumer([&] {
        uint64_t want = 0;
        while (want < kBlocks && !over.load(std::memory_order_relaxed)) {
            void* p = ring.pop();
            if (!p)
                continue;
            uint64_t number = 0;
            std::memcpy(&number, static_cast<char*>(p) + kBlockBytes - sizeof number, sizeof number);
            if (number != want) {
                ADD_FAILURE() << "block " << want << " holds " << number;
                over = true;
            }
            if (want >= kWarmUp && want % 8 == 0) {
                pages.insert(reinterpret_cast<uintptr_t>(p) / 4096);
                if (static_cast<long long>(pages.size()) * 4096 > kBound)
                    over = true;  // stop before the process grows further
            }
            small_block_free(p, kBlockBytes);
            if (++want % kWarmUp == 0) {
                if (want == kWarmUp)
                    before = resident_bytes();
                else if (kResidentBounded && resident_bytes() - before > kBound)
                    over = true;
            }
        }
    });
    std::thread producer([&] {
        for (uint64_t i = 0; i < kBlocks && !over.load(std::memory_order_relaxed); ++i) {
            void* p = small_block_alloc(kBlockBytes);
            if (!p) {
                over = true;
                break;
            }
            std::memcpy(static_cast<char*>(p) + kBlockBytes - sizeof i, &i, sizeof i);
            while (!ring.push(p))
                if (over.load(std::memory_order_relaxed)) {
                    small_block_free(p, kBlockBytes);
                    return;
                }
        }
    });
    producer.join();
    consumer.join();
    while (void* p = ring.pop())
        small_block_free(p, kBlockBytes);
    ASSERT_GT(before, 0);
    const long long growth = resident_bytes() - before;
    EXPECT_FALSE(over.load());
    EXPECT_LE(static_cast<long long>(pages.size()) * 4096, kBound) << pages.size() << " pages";
    if (kResidentBounded) {
        EXPECT_LT(growth, kBound) << "resident growth " << growth << " bytes";
    }
}

// Threads that free blocks of every class and then exit leave them to the others: the blocks
// come back whole and distinct.
TEST(SmallBlockPool, BlocksFreedByExitingThreadsComeBack)
{
    constexpr int kThreads = 4;
    constexpr int kPerSize = 40;
    std::vector<std::pair<unsigned char*, size_t>> made;
    for (size_t size = 1; size <= kiv::platform::kSmallBlockLimit; size += 5)
        for (int k = 0; k < kPerSize; ++k) {
            auto* b = static_cast<unsigned char*>(small_block_alloc(size));
            ASSERT_NE(b, nullptr);
            std::memset(b, static_cast<int>(size), size);
            made.emplace_back(b, size);
        }
    std::vector<std::thread> freers;
    for (int t = 0; t < kThreads; ++t)
        freers.emplace_back([&, t] {
            for (size_t i = t; i < made.size(); i += kThreads) {
                auto [b, size] = made[i];
                EXPECT_EQ(b[size - 1], static_cast<unsigned char>(size));
                small_block_free(b, size);
            }
        });
    for (auto& t : freers)
        t.join();
    std::vector<std::pair<unsigned char*, size_t>> again;
    for (auto [unused, size] : made) {
        auto* b = static_cast<unsigned char*>(small_block_alloc(size));
        ASSERT_NE(b, nullptr);
        std::memset(b, static_cast<int>(size), size);
        again.emplace_back(b, size);
    }
    for (auto [b, size] : again) {
        for (size_t i = 0; i < size; ++i)
            ASSERT_EQ(b[i], static_cast<unsigned char>(size)) << "blocks overlap";
        small_block_free(b, size);
    }
}

#if defined(__SANITIZE_ADDRESS__)
// A free block, and the bytes of a live block past its asked size, are poisoned.
TEST(SmallBlockPoolDeathTest, FreeBlocksAndSlackArePoisoned)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* name;
        size_t bytes;
        size_t touch;
        bool free_first;
    } cases[] = {
        {"freed block", 48, 0, true},
        {"freed block, past the link", 48, 40, true},
        {"slack past the size", 20, 20, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(
            {
                auto* b = static_cast<volatile char*>(small_block_alloc(c.bytes));
                if (c.free_first)
                    small_block_free(const_cast<char*>(b), c.bytes);
                b[c.touch] = 1;
            },
            "use-after-poison");
    }
}
#endif

}  // namespace
