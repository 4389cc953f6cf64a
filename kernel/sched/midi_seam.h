// The MIDI layer as the scheduler sees it: received packets and the driver stop. These ask the
// source the MIDI layer installs (sched_set_midi_source); without one, packets come from a
// fake source that tests fill.
#pragma once

#include "kiv/sched.h"
#include "kiv/sysmidi.h"

extern "C" {
// Non-zero when at least one MIDI driver is loaded.
long sysmidi_usingdriver(void);
// Non-zero when a received packet waits; reads without a lock.
long sysmidi_haspacket(void);
// 0 when a packet was taken, -1 when none waits. Takes the global list mutex while reading.
long sysmidi_rcvpacket(midi_packet_header* header, midi_packet_buffer* buffer);
// Saves the drivers' port preferences and stops them.
void sysmidi_stop(void);
}

namespace kiv::sched {

// Fake source: whether a driver counts as loaded.
void midi_seam_set_usingdriver(bool on);
// Fake source: queues a received packet (data copied).
void midi_seam_push(t_midiin_port* port, t_atom_long flags, const unsigned char* data,
                    long length, double time);
// Fake source: drops every waiting packet and clears the counters.
void midi_seam_reset();
// Fake source: how many times sysmidi_stop was called.
int midi_seam_stop_count();

}  // namespace kiv::sched

namespace kiv::sched {
// The installed source, or null.
const t_sysmidi_source* midi_source();
}  // namespace kiv::sched
