// Assembling MIDI messages byte by byte from a stream and adding each completed message to the
// events and to the recorded events.
#include <cstring>

#include "kiv/post.h"
#include "kiv/sysmem.h"
#include "midifile/midifile_internal.h"

namespace {

constexpr int kFirstCapacity = 64;
// A message that grows past this is dropped: no stream sends one.
constexpr int kMaxCapacity = 1 << 30;

// Room for one more byte: false (the collected bytes dropped) when there is none.
bool make_room(t_jmidifile* x)
{
    if (x->buffer && x->length + 1 < x->capacity)
        return true;
    const long long capacity = x->buffer ? 2LL * x->capacity : kFirstCapacity;
    auto* grown = capacity <= kMaxCapacity ? reinterpret_cast<unsigned char*>(sysmem_newptr(static_cast<t_ptr_uint>(capacity))) : nullptr;
    if (!grown) {
        cpost("jmidifile_addbytes: no room for a message of %d bytes, dropped\n", x->length + 1);
        x->length = 0;
        x->in_sysex = false;
        x->status = 0;
        return false;
    }
    if (x->buffer)
        std::memcpy(grown, x->buffer, static_cast<size_t>(x->length));
    sysmem_freeptr(x->buffer);
    x->buffer = grown;
    x->capacity = static_cast<int>(capacity);
    return true;
}

// Takes a status byte: true when the byte is to be collected.
bool take_status(t_jmidifile* x, unsigned char b)
{
    if (b == 0xF7) {
        // An end without a start is no message: it is dropped and ends running status.
        cpost("jmidifile_addbytes: end sysex without start\n");
        x->status = 0;
        return false;
    }
    if (x->length > 0) {
        // A new status starts a new message: the incomplete one is dropped.
        cpost("jmidifile_addbytes: status byte should be first\n");
        x->length = 0;
    }
    x->status = b;
    x->in_sysex = b == 0xF0;
    return true;
}

void add_message(t_jmidifile* x, const juce::MidiMessage& m)
{
    if (!x->events)
        x->events = new juce::MidiMessageSequence;
    if (!x->recorded)
        x->recorded = new juce::MidiMessageSequence;
    x->events->addEvent(m);
    x->recorded->addEvent(m);
}

}  // namespace

t_atom_long jmidifile_addbyte(t_jmidifile* x, const t_midifile_byte* rec)
{
    if (!x || !rec || !make_room(x))
        return 0;
    const unsigned char b = rec->byte;
    if (b == 0xF0 || (b >= 0x80 && !x->in_sysex)) {
        if (!take_status(x, b))
            return 0;
    } else if (b == 0xF7) {
        x->in_sysex = false;
    }
    x->buffer[x->length++] = b;
    x->last_byte_time = rec->time;
    if (x->in_sysex)
        return 0;
    const unsigned char status = x->status;
    if (status < 0x80) {
        // Data bytes with no status to belong to are dropped.
        cpost("unknown status byte %d\n", status & 0xF0);
        x->length = 0;
        return 0;
    }
    if (status == 0xFF) {
        // A system reset has no place in a file, where this byte starts a meta event.
        x->length = 0;
        x->status = 0;
        return 0;
    }
    if (status != 0xF0) {
        // Data bytes under running status come without their status byte.
        const int expected = juce::MidiMessage::getMessageLengthFromFirstByte(status) - (x->buffer[0] < 0x80 ? 1 : 0);
        if (x->length < expected)
            return 0;
    }
    int used = 0;
    const juce::MidiMessage m(x->buffer, x->length, used, status < 0xF0 ? status : 0, x->last_byte_time / 1000.0,
                              false);
    if (used > x->length)
        return 0;
    if (used < x->length)
        cpost("jmidifile_addbytes: only used %d bytes from %d. MIDI stream probably corrupt.\n", used, x->length);
    x->length = 0;
    // A system message ends running status.
    if (status >= 0xF0)
        x->status = 0;
    add_message(x, m);
    return used;
}
