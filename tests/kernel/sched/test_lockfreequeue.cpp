/*
 * Checks a bounded queue of equal-sized elements: how its sizes are rounded, what it answers when
 * full or empty, and whether order holds. Push and pop answer 0 on success, 1 when the queue is
 * full or empty, and 2 when the other side is halfway through the slot needed. Each counter grows
 * by two per element, so an odd difference marks a copy in progress and a full queue shows a
 * difference of twice its capacity. Some tests read or preset the counters through a record laid
 * over the queue, with no other thread at work; the last one runs a real producer and consumer.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>

#include "kiv/lockfreequeue.h"

namespace {

// The queue record as documented: two 32-bit counters, then capacity, twice the capacity,
// element size and the buffer. Used only to start the counters near their wrap.
struct QueueRecord {
    std::uint32_t write_count;
    std::uint32_t read_count;
    t_atom_ulong capacity;
    t_atom_ulong twice_capacity;
    t_atom_ulong elemsize;
    char* buffer;
};

QueueRecord* queue_record(t_lockfreequeue* q)
{
    return reinterpret_cast<QueueRecord*>(q);
}

struct QueueDeleter {
    void operator()(t_lockfreequeue* q) const { lockfreequeue_free(q); }
};
using QueuePtr = std::unique_ptr<t_lockfreequeue, QueueDeleter>;

TEST(LockFreeQueue, SizesAreDefaultedAndRoundedUpToPowersOfTwo)
{
    struct Case {
        t_atom_long capacity, elemsize;
        t_atom_ulong want_capacity, want_elemsize;
    };
    // Sizes of 0 or less, and a capacity of 1, give the defaults of 32 and 8. Others round up to a
    // power of two: 5 to 8, 12 to 16, 33 to 64, while 2 stays 2.
    const Case cases[] = {
        {0, 0, 32, 8}, {1, -4, 32, 8}, {5, 12, 8, 16}, {32, 8, 32, 8}, {33, 3, 64, 4}, {2, 1, 2, 1},
    };
    for (const Case& c : cases) {
        QueuePtr q(lockfreequeue_new(c.capacity, c.elemsize));
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(queue_record(q.get())->capacity, c.want_capacity) << c.capacity << "/" << c.elemsize;
        EXPECT_EQ(queue_record(q.get())->twice_capacity, 2 * c.want_capacity);
        EXPECT_EQ(queue_record(q.get())->elemsize, c.want_elemsize) << c.capacity << "/" << c.elemsize;
    }
}

TEST(LockFreeQueue, CapacityBeyondTheCounterRangeIsRefused)
{
    // Twice this capacity is 2^32, which a 32-bit counter difference cannot hold.
    EXPECT_EQ(lockfreequeue_new(t_atom_long(1) << 31, 8), nullptr);
    lockfreequeue_free(nullptr);
}

TEST(LockFreeQueue, HoldsExactlyItsCapacity)
{
    QueuePtr q(lockfreequeue_new(32, 8));
    for (std::int64_t i = 0; i < 32; ++i)
        ASSERT_EQ(lockfreequeue_push(q.get(), &i), 0) << i;
    std::int64_t extra = 99;
    EXPECT_EQ(lockfreequeue_push(q.get(), &extra), 1);
    for (std::int64_t i = 0; i < 32; ++i) {
        std::int64_t out = -1;
        ASSERT_EQ(lockfreequeue_pop(q.get(), &out), 0);
        EXPECT_EQ(out, i);
    }
    EXPECT_TRUE(lockfreequeue_isempty(q.get()));
}

TEST(LockFreeQueue, PopOnEmptyLeavesTheDestinationUntouched)
{
    QueuePtr q(lockfreequeue_new(4, 16));
    unsigned char out[16];
    // The fill pattern makes a stray write to any of the 16 bytes visible.
    std::memset(out, 0xAB, sizeof out);
    EXPECT_EQ(lockfreequeue_pop(q.get(), out), 1);
    for (unsigned char b : out)
        EXPECT_EQ(b, 0xAB);
    EXPECT_TRUE(lockfreequeue_isempty(q.get()));
}

TEST(LockFreeQueue, HalfCopiedSlotsAreReportedBusy)
{
    // An odd counter difference means the other side is between its two increments.
    QueuePtr q(lockfreequeue_new(4, 8));
    std::int64_t v = 1;
    queue_record(q.get())->write_count = 1;  // the producer is writing the only element
    EXPECT_EQ(lockfreequeue_pop(q.get(), &v), 2);
    EXPECT_FALSE(lockfreequeue_isempty(q.get()));

    // With capacity 4, a difference of 8 is full. A read count of 1 makes it 7, which is odd: the
    // slot is being freed but cannot be reused yet.
    queue_record(q.get())->write_count = 8;  // full, and the consumer is reading the oldest
    queue_record(q.get())->read_count = 1;
    EXPECT_EQ(lockfreequeue_push(q.get(), &v), 2);
}

TEST(LockFreeQueue, OrderHoldsAcrossCounterWrap)
{
    QueuePtr q(lockfreequeue_new(8, 8));
    const std::uint32_t near_wrap = 0xFFFFFFFFu - 21;  // even, 11 elements before the wrap
    queue_record(q.get())->write_count = near_wrap;
    queue_record(q.get())->read_count = near_wrap;
    std::int64_t next_in = 0, next_out = 0;
    // The first push of the third round takes the write count to 0 while the read count is still
    // just below the wrap, so the difference has to be taken modulo 2^32. All 200 elements add
    // 400, which ends the count at 378.
    for (int round = 0; round < 40; ++round) {
        for (int i = 0; i < 5; ++i, ++next_in)
            ASSERT_EQ(lockfreequeue_push(q.get(), &next_in), 0);
        for (int i = 0; i < 5; ++i, ++next_out) {
            std::int64_t out = -1;
            ASSERT_EQ(lockfreequeue_pop(q.get(), &out), 0);
            ASSERT_EQ(out, next_out) << "round " << round;
        }
    }
    EXPECT_LT(queue_record(q.get())->write_count, near_wrap);  // it did wrap
    EXPECT_TRUE(lockfreequeue_isempty(q.get()));
}

TEST(LockFreeQueue, OneProducerOneConsumerPassEveryValueInOrder)
{
    QueuePtr q(lockfreequeue_new(16, 8));
    constexpr std::int64_t kCount = 200000;
    std::thread producer([&] {
        // The index moves only after a push succeeds, so a full or busy answer retries the same
        // value.
        for (std::int64_t i = 0; i < kCount;) {
            if (lockfreequeue_push(q.get(), &i) == 0)
                ++i;
            else
                std::this_thread::yield();
        }
    });
    std::int64_t expected = 0;
    bool in_order = true;
    while (expected < kCount) {
        std::int64_t out = -1;
        if (lockfreequeue_pop(q.get(), &out) == 0) {
            // Kept in a flag instead of asserted, because leaving the test early would destroy a
            // thread not yet joined and end the process.
            in_order = in_order && out == expected;
            ++expected;
        } else {
            std::this_thread::yield();
        }
    }
    producer.join();
    EXPECT_TRUE(in_order);
    EXPECT_TRUE(lockfreequeue_isempty(q.get()));
}

}  // namespace
