// The MIDI input FIFO: one received packet queued and taken, at the steady state where the
// ring no longer grows (short packets inline, long ones in a data block).
#include <benchmark/benchmark.h>

#include <vector>

#include "kiv/kernel.h"
#include "midififo/packet_fifo.h"

namespace {

void BM_MidiFifoPushPop(benchmark::State& state)
{
    kiv::midi::PacketFifo fifo;
    t_midiportinfo port{};
    const std::vector<unsigned char> data(static_cast<size_t>(state.range(0)), 0x40);
    midi_packet_header h{};
    midi_packet_buffer b{};
    for (auto _ : state) {
        fifo.push(&port, 0, data.data(), state.range(0), 1.0);
        fifo.pop(&h, &b, 2.0);
        if (b.block)
            sysmem_freeptr(b.block);
        benchmark::DoNotOptimize(h.length);
    }
}
BENCHMARK(BM_MidiFifoPushPop)->Arg(3)->Arg(16)->Arg(64);

// A burst queued at once, then drained: the ring grows once, then stays.
void BM_MidiFifoBurst(benchmark::State& state)
{
    kiv::midi::PacketFifo fifo;
    t_midiportinfo port{};
    const unsigned char note[3] = {0x90, 60, 100};
    midi_packet_header h{};
    midi_packet_buffer b{};
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i)
            fifo.push(&port, 0, note, 3, 1.0);
        for (int i = 0; i < 1000; ++i)
            fifo.pop(&h, &b, 2.0);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_MidiFifoBurst);

}  // namespace
