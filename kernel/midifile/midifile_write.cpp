// Writing the events as a Standard MIDI File at 960 ticks per quarter note, converting seconds
// to ticks with the tempo changes found in the data.
#include <algorithm>
#include <vector>

#include "files/fileops_internal.h"
#include "kiv/post.h"
#include "midifile/midifile_internal.h"
#include "midifile/midifile_memory.h"

namespace kiv::midifile {

namespace {

using Sequence = juce::MidiMessageSequence;

// The longest tick a file can hold as one delta time.
constexpr double kMaxTick = 0x0FFFFFFF;

void drop_trailing_end_of_track(Sequence& s)
{
    const int n = s.getNumEvents();
    if (n > 0 && s.getEventPointer(n - 1)->message.isEndOfTrackMetaEvent())
        s.deleteEvent(n - 1, false);
}

// A copy of the track in ticks, without its trailing end-of-track event.
Sequence track_in_ticks(const Sequence& track, const Sequence& tempos)
{
    Sequence copy(track);
    seconds_to_ticks(copy, tempos);
    drop_trailing_end_of_track(copy);
    return copy;
}

// The messages of s that pass the test, as a sequence.
template <class Test>
Sequence select(const Sequence& s, Test test)
{
    Sequence out;
    for (const Sequence::MidiEventHolder* e : s)
        if (test(e->message))
            out.addEvent(e->message);
    return out;
}

// Joins the recorded events (in seconds) to the source tracks: their messages without a
// channel (meta, system exclusive) to the first track, then each channel's messages to the
// first track already holding that channel, else to a new track.
void join_recorded(std::vector<Sequence>& tracks, const Sequence& recorded, Sequence& tempos)
{
    for (const Sequence::MidiEventHolder* e : recorded)
        if (tempo_micros(e->message) > 0)
            tempos.addEvent(e->message);
    const Sequence ticks = [&] {
        Sequence copy(recorded);
        seconds_to_ticks(copy, tempos);
        return copy;
    }();
    const Sequence system = select(ticks, [](const juce::MidiMessage& m) { return m.getChannel() == 0; });
    if (system.getNumEvents() > 0) {
        if (tracks.empty())
            tracks.push_back(system);
        else
            tracks.front().addSequence(system, 0);
    }
    for (int channel = 1; channel <= 16; ++channel) {
        const Sequence part = select(ticks, [channel](const juce::MidiMessage& m) { return m.isForChannel(channel); });
        if (part.getNumEvents() == 0)
            continue;
        auto holder = std::find_if(tracks.begin(), tracks.end(), [channel](const Sequence& t) {
            return std::any_of(t.begin(), t.end(), [channel](const Sequence::MidiEventHolder* e) {
                return e->message.getChannel() == channel;
            });
        });
        if (holder == tracks.end())
            tracks.push_back(part);
        else
            holder->addSequence(part, 0);
    }
}

// The tracks to write in the format.
std::vector<Sequence> tracks_to_write(const t_jmidifile* x, t_atom_long format)
{
    std::vector<Sequence> tracks;
    Sequence tempos;
    if (format == 0) {
        juce::MidiFile single;
        single.addTrack(*x->events);
        single.findAllTempoEvents(tempos);
        tracks.push_back(track_in_ticks(*x->events, tempos));
        return tracks;
    }
    if (x->kept) {
        x->kept->findAllTempoEvents(tempos);
        for (int t = 0; t < x->kept->getNumTracks(); ++t)
            tracks.push_back(track_in_ticks(*x->kept->getTrack(t), tempos));
    }
    const bool recorded = x->recorded && x->recorded->getNumEvents() > 0;
    if (recorded)
        join_recorded(tracks, *x->recorded, tempos);
    // Without a kept file or recorded events the events stand as the one track, rather than an
    // empty file replacing the old one.
    if (!x->kept && !recorded)
        tracks.push_back(track_in_ticks(*x->events, tempos));
    return tracks;
}

}  // namespace

int tempo_micros(const juce::MidiMessage& m)
{
    if (m.getMetaEventType() != 0x51 || m.getMetaEventLength() != 3)
        return 0;
    const juce::uint8* d = m.getMetaEventData();
    return (d[0] << 16) | (d[1] << 8) | d[2];
}

void seconds_to_ticks(Sequence& sequence, const Sequence& tempos)
{
    double ms_per_tick = 500.0 / kTicksPerQuarter;
    double previous = 0;
    double ticks = 0;
    int next_tempo = 0;
    for (Sequence::MidiEventHolder* e : sequence) {
        const double t = e->message.getTimeStamp();
        // Events come in time order: the tempos before this event follow those before the last.
        for (; next_tempo < tempos.getNumEvents(); ++next_tempo) {
            const juce::MidiMessage& tempo = tempos.getEventPointer(next_tempo)->message;
            if (!(tempo.getTimeStamp() < t))
                break;
            if (const int micros = tempo_micros(tempo); micros > 0)
                ms_per_tick = micros / 1000.0 / kTicksPerQuarter;
        }
        ticks += (t - previous) * 1000.0 / ms_per_tick;
        previous = t;
        e->message.setTimeStamp(ticks >= 0 ? std::min(ticks, kMaxTick) : 0.0);
    }
    sequence.updateMatchedPairs();
}

}  // namespace kiv::midifile

bool kiv::midifile::write_memory(const t_jmidifile* x, t_atom_long format, std::string& out)
{
    if (!x || !x->events || x->events->getNumEvents() == 0 || format < 0 || format > 2)
        return false;
    juce::MidiFile file;
    file.setTicksPerQuarterNote(kTicksPerQuarter);
    for (const Sequence& track : tracks_to_write(x, format))
        file.addTrack(track);
    juce::MemoryOutputStream bytes;
    if (!file.writeTo(bytes, static_cast<int>(format)))
        return false;
    out.assign(static_cast<const char*>(bytes.getData()), bytes.getDataSize());
    return true;
}

t_kiv_err jmidifile_write(t_jmidifile* x, const char* name, short path, t_atom_long format)
{
    std::string native;
    std::string bytes;
    if (!kiv::midifile::native_file(name, path, false, native) || !kiv::midifile::write_memory(x, format, bytes))
        return -1;
    if (const short err = kiv::files::replace_native(native, bytes.data(), bytes.size())) {
        cpost("jmidifile_write: error %d writing %s\n", err, native.c_str());
        return -1;
    }
    return 0;
}
