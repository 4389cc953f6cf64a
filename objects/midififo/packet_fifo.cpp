/*
 * Queues MIDI packets of varying length in a ring of bytes. Each record is a RecordHead followed
 * by its data, and either part may wrap past the end. push writes a record and then raises ready_,
 * while pop copies one out and lowers it through consume. A push may replace the buffer and reset
 * read_, so push, pop and forget_port must not overlap.
 */
#include "midififo/packet_fifo.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "kiv/sysmem.h"

namespace kiv::midi {
namespace {

// Copied into the ring as raw bytes, so its size must equal the kFifoHeaderSize used to step
// between records.
struct RecordHead {
    t_midiportinfo* port;
    unsigned char flags;
    unsigned char unused[7];
    std::int64_t length;
    double time;
};
static_assert(sizeof(RecordHead) == kFifoHeaderSize);

}  // namespace

PacketFifo::PacketFifo(std::size_t capacity, std::size_t limit) : buf_(capacity), limit_(std::max(limit, capacity)) {}

// Splits the copy at the end: in a ring of 16, 10 bytes at position 12 go 4 to the end and 6 to
// the start. The caller moves the index.
void PacketFifo::copy_in(std::size_t pos, const void* src, std::size_t n)
{
    const auto* s = static_cast<const unsigned char*>(src);
    const std::size_t first = std::min(n, buf_.size() - pos);
    std::memcpy(buf_.data() + pos, s, first);
    std::memcpy(buf_.data(), s + first, n - first);
}

void PacketFifo::copy_out(std::size_t pos, void* dst, std::size_t n) const
{
    auto* d = static_cast<unsigned char*>(dst);
    const std::size_t first = std::min(n, buf_.size() - pos);
    std::memcpy(d, buf_.data() + pos, first);
    std::memcpy(d + first, buf_.data(), n - first);
}

void PacketFifo::consume(std::size_t n)
{
    read_ = (read_ + n) % buf_.size();
    ready_.fetch_sub(n, std::memory_order_release);
}

bool PacketFifo::grow(std::size_t needed)
{
    std::size_t cap = buf_.size();
    const std::size_t used = ready();
    // One byte always stays free. With cap 64, used 30 and needed 40, 33 are free, so cap becomes
    // 128.
    while (cap - used - 1 < needed) {
        // Tested before doubling, so cap can neither pass limit_ nor overflow.
        if (cap > limit_ / 2)
            return false;
        cap *= 2;
    }
    if (cap == buf_.size())
        return true;
    try {
        std::vector<unsigned char> bigger(cap);
        // The records are laid out from 0 in the new buffer; if allocation fails the old ring is
        // unchanged.
        copy_out(read_, bigger.data(), used);
        buf_.swap(bigger);
    } catch (const std::bad_alloc&) {
        return false;
    }
    read_ = 0;
    write_ = used;
    return true;
}

bool PacketFifo::push(t_midiportinfo* port, unsigned char flags, const unsigned char* data, t_atom_long length,
                      double time)
{
    if (length < 0 || (length > 0 && !data))
        return false;
    const auto n = static_cast<std::size_t>(length);
    const bool fits = n <= limit_ && grow(n + kFifoHeaderSize);
    // True only for the first refusal in a run, until a push fits again.
    drops_began_ = !fits && !dropping_;
    dropping_ = !fits;
    if (!fits)
        return false;
    RecordHead head{};
    head.port = port;
    head.flags = flags;
    head.length = length;
    head.time = time;
    copy_in(write_, &head, sizeof head);
    write_ = (write_ + sizeof head) % buf_.size();
    if (n) {
        copy_in(write_, data, n);
        write_ = (write_ + n) % buf_.size();
    }
    // Raised once, after both parts are written, so the count never covers half a record.
    ready_.fetch_add(sizeof head + n, std::memory_order_release);
    return true;
}

PacketFifo::Pop PacketFifo::pop(midi_packet_header* header, midi_packet_buffer* buffer, double now)
{
    if (ready() < kFifoHeaderSize)
        return Pop::empty;
    RecordHead head{};
    copy_out(read_, &head, sizeof head);
    consume(sizeof head);
    *header = midi_packet_header{};
    header->port = head.port;
    header->flags = head.flags;
    header->length = head.length;
    header->time = (head.flags & SYSMIDI_STAMP_NOW) ? now : head.time;
    buffer->block = nullptr;
    if (head.length < 0 || static_cast<std::uint64_t>(head.length) > ready()) {
        // Nothing after a broken header can be trusted.
        consume(ready());
        return Pop::dropped;
    }
    const auto n = static_cast<std::size_t>(head.length);
    unsigned char* dst = buffer->bytes;
    // Long packets get a block, which the caller owns after Pop::taken; on Pop::dropped it is
    // null.
    if (n > sizeof buffer->bytes) {
        buffer->block = reinterpret_cast<unsigned char*>(sysmem_newptr(static_cast<t_ptr_uint>(n)));
        dst = buffer->block;
    }
    // The data is consumed even when dropped, so the next read starts at a header.
    if (!head.port || !dst) {
        consume(n);
        if (buffer->block)
            sysmem_freeptr(buffer->block);
        buffer->block = nullptr;
        return Pop::dropped;
    }
    copy_out(read_, dst, n);
    consume(n);
    return Pop::taken;
}

void PacketFifo::forget_port(const t_midiportinfo* port)
{
    std::size_t pos = read_;
    std::size_t left = ready();
    while (left >= kFifoHeaderSize) {
        RecordHead head{};
        copy_out(pos, &head, sizeof head);
        if (head.length < 0 || static_cast<std::uint64_t>(head.length) > left - kFifoHeaderSize)
            return;
        if (head.port == port) {
            // The record stays in place, and pop drops it on seeing the null port.
            head.port = nullptr;
            copy_in(pos, &head, sizeof head);
        }
        const std::size_t step = kFifoHeaderSize + static_cast<std::size_t>(head.length);
        pos = (pos + step) % buf_.size();
        left -= step;
    }
}

}  // namespace kiv::midi
