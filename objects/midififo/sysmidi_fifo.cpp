// The two ends of the MIDI input FIFO: drivers queue packets from their own threads, the
// scheduler takes one per pass. The global scheduler's mutex guards the ring.
#include "kiv/sysmidi_layer.h"
#include "midiports/sysmidi_internal.h"
#include "sched/scheduler.h"

namespace kiv::midi {
namespace {

// Moves packets from the driver threads to the scheduler through the layer's ring.
// sysmidi_enqbigpacket pushes and wakes the system timer; fifo_haspacket peeks without the lock,
// and fifo_rcvpacket then pops one record and answers 0, or -1 when it has none to hand out. With
// no global scheduler there is no mutex, and both push and pop give up.
t_systhread_mutex fifo_mutex()
{
    t_scheduler* g = scheduler_getglobal();
    return g ? g->list_mutex : nullptr;
}

class FifoLock {
public:
    FifoLock() : m_(fifo_mutex())
    {
        if (m_)
            systhread_mutex_lock(m_);
    }
    ~FifoLock()
    {
        if (m_)
            systhread_mutex_unlock(m_);
    }
    FifoLock(const FifoLock&) = delete;
    FifoLock& operator=(const FifoLock&) = delete;
    explicit operator bool() const { return m_ != nullptr; }

private:
    // Kept from construction, so the destructor unlocks the mutex that was locked even if the
    // global scheduler has changed since.
    t_systhread_mutex m_;
};

}  // namespace

long fifo_haspacket()
{
    Layer* l = layer();
    return l && l->fifo.ready() > 0 ? 1 : 0;
}

long fifo_rcvpacket(midi_packet_header* header, midi_packet_buffer* buffer)
{
    if (!header || !buffer)
        return -1;
    FifoLock hold;
    Layer* l = layer();
    if (!hold || !l)
        return -1;
    double now = 0;
    clock_getftime(&now);
    switch (l->fifo.pop(header, buffer, now)) {
    case PacketFifo::Pop::taken:
        // The packet is refused after it has left the ring, so its data block is freed here and
        // the pointer cleared to keep the caller from freeing it again.
        if (!header->port->driver) {
            if (g_kiv_debug)
                cpost("MIDI packet header invalid\n");
            if (buffer->block)
                sysmem_freeptr(buffer->block);
            buffer->block = nullptr;
            return -1;
        }
        if (g_kiv_debug)
            cpost("got data %ld bytes port %ld\n", static_cast<long>(header->length), static_cast<long>(header->port->id));
        return 0;
    case PacketFifo::Pop::dropped:
        if (g_kiv_debug)
            cpost(header->length < 0 ? "MIDI packet header contains bad length %ld\n" : "MIDI packet header invalid\n",
                  static_cast<long>(header->length));
        return -1;
    case PacketFifo::Pop::empty:
        break;
    }
    return -1;
}

}  // namespace kiv::midi

extern "C" {

KIV_EXPORT void sysmidi_enqbigpacket(t_midiportinfo* port, const unsigned char* data, t_atom_long length, long stampnow,
                                     double time)
{
    if (!port || !__atomic_load_n(&port->enabled, __ATOMIC_RELAXED))
        return;
    // Filled in under the lock, because the next push from another thread overwrites the ring's
    // own flag.
    bool report = false;
    {
        kiv::midi::FifoLock hold;
        kiv::midi::Layer* l = kiv::midi::layer();
        if (!hold || !l)
            return;
        if (l->fifo.push(port, stampnow ? SYSMIDI_STAMP_NOW : 0, data, length, time))
            systimer_signal();
        else
            report = l->fifo.drops_began();
    }
    // Once per burst of drops, outside the scheduler's lock.
    if (report)
        error("MIDI input queue full (%zu MB): incoming MIDI dropped", kiv::midi::kFifoMaxCapacity >> 20);
}

// Queued records hold the port pointer itself; once it is cleared, pop answers them as dropped.
void sysmidi_forgetport(t_midiportinfo* port)
{
    kiv::midi::FifoLock hold;
    if (kiv::midi::Layer* l = kiv::midi::layer())
        l->fifo.forget_port(port);
}

}  // extern "C"
