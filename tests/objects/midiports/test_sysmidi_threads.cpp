// Driver threads queue packets while the scheduler side reads them: every packet arrives
// whole, and each thread's packets arrive in the order queued.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "objects/midiports/midi_test_support.h"

namespace {

// Four writer threads push 2000 packets each into one MIDI port while the test thread drains them,
// so writing and reading overlap. A packet carries its writer's number and its own sequence
// number, from which the reader works out the expected length and filler. The drain loop stops by
// count, so the writers are joined after all 8000 packets have been taken.
TEST(SysmidiFifoThreads, PacketsFromManyThreadsArriveWholeAndInOrder)
{
    ASSERT_NE(kiv::test::loopmidi(), nullptr);
    t_midiportinfo* port = sysmidi_nametoport(gensym("loop 1"), 1);
    ASSERT_NE(port, nullptr);
    constexpr int kThreads = 4;
    constexpr int kPackets = 2000;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([t, port] {
            for (int i = 0; i < kPackets; ++i) {
                // thread, sequence (two bytes), then a length that varies up to 40 bytes
                unsigned char data[40];
                // Lengths run from 3, the header bytes alone, to 40 at i = 37, which fills data
                // exactly.
                const int n = 3 + (i % 38);
                data[0] = static_cast<unsigned char>(t);
                data[1] = static_cast<unsigned char>(i >> 8);
                data[2] = static_cast<unsigned char>(i & 0xFF);
                for (int k = 3; k < n; ++k)
                    data[k] = static_cast<unsigned char>(k);
                sysmidi_enqbigpacket(port, data, n, 0, 1.0);
            }
        });
    int next[kThreads] = {};
    int received = 0;
    bool whole = true;
    while (received < kThreads * kPackets) {
        midi_packet_header h{};
        midi_packet_buffer b{};
        if (sysmidi_rcvpacket(&h, &b) != 0) {
            std::this_thread::yield();
            continue;
        }
        // The bytes lie in block when the packet has one, otherwise in the buffer itself.
        const unsigned char* d = b.block ? b.block : b.bytes;
        const int t = d[0];
        const int i = (d[1] << 8) | d[2];
        // Sequence 300 arrives as 1 and 44 and must have length 3 + 34 = 37.
        whole = whole && h.port == port && h.length == 3 + (i % 38) && t < kThreads;
        for (int k = 3; whole && k < h.length; ++k)
            whole = d[k] == k;
        if (t < kThreads) {
            EXPECT_EQ(i, next[t]) << "thread " << t;
            next[t] = i + 1;
        }
        sysmem_freeptr(b.block);
        ++received;
    }
    for (auto& w : writers)
        w.join();
    EXPECT_TRUE(whole);
    EXPECT_EQ(sysmidi_haspacket(), 0);
}

}  // namespace
