/*
 * Answers the scheduler's questions about MIDI input, passing each to the installed source when
 * there is one and otherwise to an in-memory packet queue. midi_seam_push fills that queue and
 * sysmidi_rcvpacket empties it from the front, both under the global scheduler's list mutex.
 * Without a global scheduler there is no mutex, so a push is dropped and a receive answers -1. An
 * atomic count follows the queue's size so that polling needs no lock.
 */
#include "sched/midi_seam.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <vector>

#include "kiv/sysmem.h"

namespace kiv::sched {
namespace {

struct FakePacket {
    t_midiin_port* port;
    t_atom_long flags;
    std::vector<unsigned char> data;
    double time;
};

// Guarded by the global scheduler's list mutex, as the driver's queue is.
std::deque<FakePacket>& packets()
{
    static auto* q = new std::deque<FakePacket>;  // lives to the end of the process
    return *q;
}

// Changed only under the list mutex, together with packets(), so the two agree whenever the mutex
// is free.
std::atomic<long> g_waiting{0};
std::atomic<bool> g_usingdriver{false};
std::atomic<int> g_stops{0};

t_systhread_mutex list_mutex()
{
    return g_global_scheduler ? g_global_scheduler->list_mutex : nullptr;
}

}  // namespace

void midi_seam_set_usingdriver(bool on)
{
    g_usingdriver.store(on, std::memory_order_relaxed);
}

void midi_seam_push(t_midiin_port* port, t_atom_long flags, const unsigned char* data, long length,
                    double time)
{
    t_systhread_mutex m = list_mutex();
    if (!m)
        return;
    // The bytes are copied before locking, which keeps that work out of the locked section. Null
    // data or a length of zero or less queues an empty packet.
    FakePacket p{port, flags, {}, time};
    if (data && length > 0)
        p.data.assign(data, data + length);
    systhread_mutex_lock(m);
    packets().push_back(std::move(p));
    g_waiting.fetch_add(1, std::memory_order_release);
    systhread_mutex_unlock(m);
}

void midi_seam_reset()
{
    // Without a mutex the queue is left alone, and only the driver flag and the stop count are
    // reset.
    if (t_systhread_mutex m = list_mutex()) {
        systhread_mutex_lock(m);
        packets().clear();
        g_waiting.store(0, std::memory_order_release);
        systhread_mutex_unlock(m);
    }
    g_usingdriver.store(false, std::memory_order_relaxed);
    g_stops.store(0, std::memory_order_relaxed);
}

int midi_seam_stop_count()
{
    return g_stops.load(std::memory_order_relaxed);
}

}  // namespace kiv::sched

using namespace kiv::sched;

extern "C" {

long sysmidi_usingdriver(void)
{
    if (const t_sysmidi_source* src = midi_source())
        return src->usingdriver();
    return g_usingdriver.load(std::memory_order_relaxed) ? 1 : 0;
}

long sysmidi_haspacket(void)
{
    if (const t_sysmidi_source* src = midi_source())
        return src->haspacket();
    // Only a hint: another thread may take the packet before the caller does, and the receive then
    // returns -1.
    return g_waiting.load(std::memory_order_acquire) > 0 ? 1 : 0;
}

long sysmidi_rcvpacket(midi_packet_header* header, midi_packet_buffer* buffer)
{
    if (const t_sysmidi_source* src = midi_source())
        return src->rcvpacket(header, buffer);
    t_systhread_mutex m = list_mutex();
    if (!m || !header || !buffer)
        return -1;
    systhread_mutex_lock(m);
    if (packets().empty()) {
        systhread_mutex_unlock(m);
        return -1;
    }
    // Moved out of the queue so that filling the caller's records, and any allocation, happens
    // after the unlock.
    FakePacket p = std::move(packets().front());
    packets().pop_front();
    g_waiting.fetch_sub(1, std::memory_order_release);
    systhread_mutex_unlock(m);

    // The record's first member is the scheduler's view of the port.
    header->port = reinterpret_cast<t_midiportinfo*>(p.port);
    header->flags = p.flags;
    header->length = static_cast<t_atom_long>(p.data.size());
    header->time = p.time;
    buffer->block = nullptr;
    // Data that fits goes into the inline bytes and block stays null. Longer data gets a fresh
    // sysmem block that is not freed here, so it passes to the caller; a non-null block tells the
    // two cases apart.
    if (p.data.size() <= sizeof buffer->bytes) {
        if (!p.data.empty())
            std::memcpy(buffer->bytes, p.data.data(), p.data.size());
    } else {
        buffer->block = reinterpret_cast<unsigned char*>(sysmem_newptr(p.data.size()));
        if (!buffer->block)
            return -1;
        std::memcpy(buffer->block, p.data.data(), p.data.size());
    }
    return 0;
}

void sysmidi_stop(void)
{
    if (const t_sysmidi_source* src = midi_source()) {
        src->stop();
        return;
    }
    // Stops passed on to an installed source return above, so the count covers only those that
    // reached the fake.
    g_stops.fetch_add(1, std::memory_order_relaxed);
}

}  // extern "C"
