// Delivery of received MIDI bytes to the MIDI objects through the installed input hooks.
#include <cstring>

#include "sched/scheduler.h"

namespace kiv::sched {
namespace {

constexpr unsigned char kSysexStart = 0xF0;
constexpr unsigned char kSysexEnd = 0xF7;
// The MIDI standard lets real-time bytes, 0xF8 to 0xFF, arrive in the middle of another message,
// so they must not disturb the port's status.
constexpr unsigned char kRealTime = 0xF8;

// The phase tells the hook why it is called: 1 for a real-time byte, 2 for each other packet, 3
// for a packet that belongs to a sysex message.
void raw_input(long phase, t_scheduler* s, t_midiin_port* port, unsigned char* data, long length)
{
    if (auto hook = state().midi_rawinput.load(std::memory_order_acquire))
        hook(phase, s, &port->status, port, data, length);
}

}  // namespace
}  // namespace kiv::sched

using namespace kiv::sched;

extern "C" {

KIV_EXPORT void sched_midipacket_scheduler_impl(t_midiin_port* port, unsigned char* data, long length,
                                                t_scheduler* s, long mapping, double time)
{
    if (!port)
        return;
    if (!s)
        s = scheduler_getglobal();
    // The port only borrows the bytes. deliver_midi frees a block buffer as soon as this call
    // returns, so a hook that needs them later has to copy them.
    port->data = data;
    port->length = length;
    if (s)
        store(s->time, time);
    if (!data || length <= 0)  // nothing to read
        return;

    const unsigned char first = data[0];
    if (first >= kRealTime) {
        // Returns before status and in_sysex are touched, so a sysex message in progress continues
        // with the next packet.
        unsigned char copy = first;
        raw_input(1, s, port, &copy, 1);
        return;
    }
    raw_input(2, s, port, data, length);

    unsigned char* passed = data;
    // A packet that starts with a data byte is passed whole and keeps the status of the packet
    // before it, as running status requires.
    if (first & 0x80) {
        // With a channel offset of 16, 0x93 gives kind 1 and channel 19, and the hooks get the
        // bytes after the status byte. Sysex packets are passed from their first byte.
        port->status.kind = (first >> 4) & 7;
        port->status.channel = (first & 0x0F) + port->channel_offset;
        if (first == kSysexStart || first == kSysexEnd)
            port->in_sysex = 1;
        else
            passed = data + 1;
    }
    if (mapping) {
        if (auto hook = state().midi_mapping.load(std::memory_order_acquire))
            hook(&port->status, port, passed);
    }
    if (auto hook = state().midi_input.load(std::memory_order_acquire))
        hook(s, &port->status, port, passed);

    // The flag lasts across packets: F0 01 02 followed by 03 F7 gives two phase 3 calls, and the
    // second clears it.
    if (port->in_sysex) {
        raw_input(3, s, port, data, length);
        if (std::memchr(data, kSysexEnd, static_cast<size_t>(length)))
            port->in_sysex = 0;
    }
}

KIV_EXPORT void sched_midipacket_scheduler(t_midiin_port* port, unsigned char* data, long length,
                                           t_scheduler* s, double time)
{
    sched_midipacket_scheduler_impl(port, data, length, s, 0, time);
}

KIV_EXPORT void sched_set_midiin_sendinput_method(t_midi_rawinput_fn fn)
{
    state().midi_rawinput.store(fn, std::memory_order_release);
}

KIV_EXPORT void sched_set_stdin_sendinput_method(t_midi_input_fn fn)
{
    state().midi_input.store(fn, std::memory_order_release);
}

KIV_EXPORT void sched_set_stdin_handlemapping_method(t_midi_mapping_fn fn)
{
    state().midi_mapping.store(fn, std::memory_order_release);
}

}  // extern "C"
