// Tempo events, ticks and seconds, and note-offs for note-ons left open. Every pass is linear
// or n log n in the events, whatever the file holds.
#include <algorithm>
#include <array>
#include <vector>

#include "midifile/midifile_internal.h"

namespace kiv::midifile {

using Sequence = juce::MidiMessageSequence;

int tempo_micros(const juce::MidiMessage& m)
{
    if (m.getMetaEventType() != 0x51 || m.getMetaEventLength() != 3)
        return 0;
    const juce::uint8* d = m.getMetaEventData();
    return (d[0] << 16) | (d[1] << 8) | d[2];
}

std::vector<const juce::MidiMessage*> tempo_events(const std::vector<const Sequence*>& tracks)
{
    std::vector<const juce::MidiMessage*> out;
    for (const Sequence* t : tracks)
        for (const Sequence::MidiEventHolder* e : *t)
            if (e->message.isTempoMetaEvent())
                out.push_back(&e->message);
    std::stable_sort(out.begin(), out.end(), [](const juce::MidiMessage* a, const juce::MidiMessage* b) {
        return a->getTimeStamp() < b->getTimeStamp();
    });
    return out;
}

TickClock::TickClock(short time_format, const std::vector<const juce::MidiMessage*>& tempos)
{
    if (time_format < 0) {
        frames_ = double(-(time_format >> 8)) * (time_format & 0xFF);
        return;
    }
    if (time_format == 0)
        return;
    tick_length_ = 1.0 / time_format;
    double seconds = 0;
    double last = 0;
    double per_tick = 0.5 * tick_length_;
    for (const juce::MidiMessage* m : tempos) {
        seconds += (m->getTimeStamp() - last) * per_tick;
        last = m->getTimeStamp();
        if (const int micros = tempo_micros(*m); micros > 0)
            per_tick = tick_length_ * micros / 1000000.0;
        changes_.push_back({last, seconds, per_tick});
    }
}

bool TickClock::valid() const
{
    return frames_ > 0 || tick_length_ > 0;
}

double TickClock::seconds(double tick) const
{
    if (frames_ > 0)
        return tick / frames_;
    // The last change strictly before the tick sets the pace from there on.
    auto after = std::lower_bound(changes_.begin(), changes_.end(), tick,
                                  [](const Change& c, double t) { return c.tick < t; });
    if (after == changes_.begin())
        return tick * 0.5 * tick_length_;
    const Change& c = *(after - 1);
    return c.seconds + (tick - c.tick) * c.per_tick;
}

void add_missing_note_offs(Sequence& sequence)
{
    // Per channel and key: whether a note-on waits for its note-off. Files may carry key bytes
    // of 128 and above.
    std::array<bool, 16 * 256> open{};
    Sequence out;
    for (const Sequence::MidiEventHolder* e : sequence) {
        const juce::MidiMessage& m = e->message;
        if (m.isNoteOn() || m.isNoteOff()) {
            const int key = (m.getChannel() - 1) * 256 + m.getNoteNumber();
            if (m.isNoteOn() && open[size_t(key)])
                out.addEvent(juce::MidiMessage::noteOff(m.getChannel(), m.getNoteNumber()).withTimeStamp(m.getTimeStamp()));
            open[size_t(key)] = m.isNoteOn();
        }
        out.addEvent(m);
    }
    sequence.swapWith(out);
}

void seconds_to_ticks(Sequence& sequence, const std::vector<const juce::MidiMessage*>& tempos)
{
    // The longest tick a file holds as one delta time.
    constexpr double kMaxTick = 0x0FFFFFFF;
    double ms_per_tick = 500.0 / kTicksPerQuarter;
    double previous = 0;
    double ticks = 0;
    size_t next_tempo = 0;
    for (Sequence::MidiEventHolder* e : sequence) {
        const double t = e->message.getTimeStamp();
        // Events come in time order: the tempos before this event follow those before the last.
        for (; next_tempo < tempos.size() && tempos[next_tempo]->getTimeStamp() < t; ++next_tempo)
            if (const int micros = tempo_micros(*tempos[next_tempo]); micros > 0)
                ms_per_tick = micros / 1000.0 / kTicksPerQuarter;
        ticks += (t - previous) * 1000.0 / ms_per_tick;
        previous = t;
        e->message.setTimeStamp(ticks >= 0 ? std::min(ticks, kMaxTick) : 0.0);
    }
    add_missing_note_offs(sequence);
}

}  // namespace kiv::midifile
