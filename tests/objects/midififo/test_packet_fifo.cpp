// The MIDI input FIFO: growth keeps queued packets in order, short data stays inline, stamped
// packets take the reading time, and broken records are consumed whole.
#include <gtest/gtest.h>

#include <vector>

#include "midififo/packet_fifo.h"
#include "objects/objects_test_support.h"

namespace {

using kiv::midi::PacketFifo;

// The cases use this record for its address alone: forget_port() and the port in a popped header
// tell ports apart by pointer.
t_midiportinfo g_port{};

// Values count up from the seed and wrap at 256, so bytes(300, 7) reaches 0 at index 249. Shifted
// or mixed data then differs from what was pushed.
std::vector<unsigned char> bytes(size_t n, unsigned char seed)
{
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<unsigned char>(seed + i);
    return v;
}

// Takes one packet that must be there and returns its data, whether it came inline or in a block.
// The check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
std::vector<unsigned char> pop_data(PacketFifo& f, midi_packet_header& h, double now = 0)
{
    midi_packet_buffer b{};
    EXPECT_EQ(f.pop(&h, &b, now), PacketFifo::Pop::taken);
    const unsigned char* d = b.block ? b.block : b.bytes;
    std::vector<unsigned char> out(d, d + h.length);
    // A block belongs to whoever popped the packet, so it is freed here once its data is copied.
    if (b.block)
        sysmem_freeptr(b.block);
    return out;
}

// The small packet is already queued when the large one forces the growth, so it has to be carried
// over and still come out first.
TEST(PacketFifo, GrowsByDoublingAndKeepsOrder)
{
    PacketFifo f(64);
    ASSERT_TRUE(f.push(&g_port, 0, bytes(10, 1).data(), 10, 1.0));
    const auto big = bytes(300, 7);
    ASSERT_TRUE(f.push(&g_port, 0, big.data(), 300, 2.0));
    EXPECT_EQ(f.capacity(), 512u);  // 64 -> 128 -> 256 -> 512
    midi_packet_header h{};
    EXPECT_EQ(pop_data(f, h), bytes(10, 1));
    EXPECT_EQ(h.time, 1.0);
    EXPECT_EQ(pop_data(f, h), big);
    EXPECT_EQ(f.ready(), 0u);
}

TEST(PacketFifo, WrappedRecordsSurviveGrowth)
{
    PacketFifo f(128);
    // Each round queues and takes one record. The ring stays empty between rounds while its read
    // and write positions move on towards the end.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(f.push(&g_port, 0, bytes(40, 3).data(), 40, 0));
        midi_packet_header h{};
        pop_data(f, h);
    }
    ASSERT_TRUE(f.push(&g_port, 0, bytes(40, 9).data(), 40, 0));  // wraps the end
    // The two packets hold 140 bytes of data, more than the 128 of the ring, so it must grow while
    // the first record is still split across the end.
    ASSERT_TRUE(f.push(&g_port, 0, bytes(100, 20).data(), 100, 0));
    midi_packet_header h{};
    EXPECT_EQ(pop_data(f, h), bytes(40, 9));
    EXPECT_EQ(pop_data(f, h), bytes(100, 20));
}

// Past its cap the ring keeps what it holds and refuses the newest packets; each burst of
// refusals is reported once.
TEST(PacketFifo, StopsGrowingAtItsCapAndReportsEachBurstOnce)
{
    PacketFifo f(64, 512);
    midi_packet_header h{};
    ASSERT_TRUE(f.push(&g_port, 0, bytes(300, 1).data(), 300, 1.0));
    struct Step {
        size_t length;
        bool queued;
        bool began;
    };
    // With 300 bytes held, another 300 cannot fit in 512 and begins a burst. The 10 bytes fit and
    // end it, so the next refusal begins a new one; the last two refusals belong to that same
    // burst and are not reported.
    const Step steps[] = {{300, false, true}, {10, true, false}, {300, false, true}, {300, false, false},
                          {1000, false, false}};
    for (const Step& s : steps) {
        EXPECT_EQ(f.push(&g_port, 0, bytes(s.length, 2).data(), static_cast<t_atom_long>(s.length), 2.0), s.queued)
            << s.length;
        EXPECT_EQ(f.drops_began(), s.began) << s.length;
    }
    EXPECT_EQ(f.capacity(), 512u);
    EXPECT_EQ(pop_data(f, h), bytes(300, 1));
    EXPECT_EQ(pop_data(f, h), bytes(10, 2));
    EXPECT_EQ(f.ready(), 0u);
    // Refusal is not lasting: once the ring is empty, a packet of the refused size is taken again.
    EXPECT_TRUE(f.push(&g_port, 0, bytes(300, 3).data(), 300, 3.0));
}

// Sixteen bytes is the most the buffer holds inline; one more moves the data to a block.
TEST(PacketFifo, SixteenBytesInlineSeventeenInABlock)
{
    for (size_t n : {16u, 17u}) {
        PacketFifo f;
        ASSERT_TRUE(f.push(&g_port, 0, bytes(n, 0).data(), static_cast<t_atom_long>(n), 0));
        midi_packet_header h{};
        midi_packet_buffer b{};
        ASSERT_EQ(f.pop(&h, &b, 0), PacketFifo::Pop::taken);
        EXPECT_EQ(b.block != nullptr, n == 17) << n;
        sysmem_freeptr(b.block);
    }
}

// Both packets are pushed with time 5 and read at 99. The flagged one reports 99, the other keeps
// the time it was pushed with.
TEST(PacketFifo, StampNowTakesTheReadingTime)
{
    PacketFifo f;
    const unsigned char d[] = {0xF8};
    f.push(&g_port, SYSMIDI_STAMP_NOW, d, 1, 5.0);
    f.push(&g_port, 0, d, 1, 5.0);
    midi_packet_header h{};
    pop_data(f, h, 99.0);
    EXPECT_EQ(h.time, 99.0);
    pop_data(f, h, 99.0);
    EXPECT_EQ(h.time, 5.0);
}

// The forgotten packet has 20 bytes, more than fit inline, yet pop() must hand out no block for
// it. It must also step over all of its data, or the next header would be read from the middle of
// the old record.
TEST(PacketFifo, ForgottenPortIsConsumedNotDispatched)
{
    PacketFifo f;
    t_midiportinfo other{};
    f.push(&g_port, 0, bytes(20, 0).data(), 20, 0);
    f.push(&other, 0, bytes(3, 50).data(), 3, 0);
    f.forget_port(&g_port);
    midi_packet_header h{};
    midi_packet_buffer b{};
    EXPECT_EQ(f.pop(&h, &b, 0), PacketFifo::Pop::dropped);
    EXPECT_EQ(b.block, nullptr);
    EXPECT_EQ(pop_data(f, h), bytes(3, 50));
    EXPECT_EQ(h.port, &other);
}

}  // namespace
