// The MIDI input FIFO: one record per received packet in a byte ring that grows by doubling
// up to a cap (kFifoMaxCapacity) and never shrinks. A record is a 32-byte header (port, flags,
// length, time) and the data. When a packet does not fit under the cap, the newest data (that
// packet) is dropped. Callers serialise push, pop and forget_port; ready() may be read from
// any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

#include "kiv/sysmidi.h"

namespace kiv::midi {

inline constexpr std::size_t kFifoHeaderSize = 32;
inline constexpr std::size_t kFifoInitialCapacity = 8192;
inline constexpr std::size_t kFifoMaxCapacity = std::size_t{16} << 20;

class PacketFifo {
public:
    explicit PacketFifo(std::size_t capacity = kFifoInitialCapacity, std::size_t limit = kFifoMaxCapacity);

    // Queues one record, doubling the ring as often as needed; false (nothing queued) when
    // the ring cannot grow.
    bool push(t_midiportinfo* port, unsigned char flags, const unsigned char* data, t_atom_long length,
              double time);
    // Whether the last push was refused after one that was not: the start of a burst of drops.
    bool drops_began() const { return drops_began_; }

    enum class Pop { taken, empty, dropped };
    // Takes the next record. The header's time is `now` when the stamp flag is set. A record
    // with a null port or a bad length, or whose data block cannot be allocated, is consumed
    // whole and answered as dropped; a bad length empties the ring.
    Pop pop(midi_packet_header* header, midi_packet_buffer* buffer, double now);

    // Clears the port of every queued record of the port, so none is dispatched.
    void forget_port(const t_midiportinfo* port);

    std::size_t capacity() const { return buf_.size(); }
    std::size_t ready() const { return ready_.load(std::memory_order_acquire); }

private:
    std::size_t free_room() const { return buf_.size() - ready() - 1; }
    void copy_in(std::size_t pos, const void* src, std::size_t n);
    void copy_out(std::size_t pos, void* dst, std::size_t n) const;
    void consume(std::size_t n);
    bool grow(std::size_t needed);

    std::vector<unsigned char> buf_;
    std::size_t limit_;
    bool dropping_ = false;
    bool drops_began_ = false;
    std::size_t read_ = 0;
    std::size_t write_ = 0;
    std::atomic<std::size_t> ready_{0};
};

}  // namespace kiv::midi
