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
using Tempos = std::vector<const juce::MidiMessage*>;

// A copy of the track in ticks, without its trailing end-of-track event.
Sequence track_in_ticks(const Sequence& track, const Tempos& tempos)
{
    Sequence copy(track);
    seconds_to_ticks(copy, tempos);
    const int n = copy.getNumEvents();
    if (n > 0 && copy.getEventPointer(n - 1)->message.isEndOfTrackMetaEvent())
        copy.deleteEvent(n - 1, false);
    return copy;
}

// The messages of s that pass the test, as a sequence.
template <class Test>
Sequence messages_where(const Sequence& s, Test test)
{
    Sequence out;
    for (const Sequence::MidiEventHolder* e : s)
        if (test(e->message))
            out.addEvent(e->message);
    return out;
}

// Joins the recorded events (in ticks) to the source tracks: their messages without a channel
// (system exclusive and other system messages) to the first track, then each channel's messages
// to the first track already holding that channel, else to a new track.
void join_recorded(std::vector<Sequence>& tracks, const Sequence& recorded)
{
    const Sequence system = messages_where(recorded, [](const juce::MidiMessage& m) { return m.getChannel() == 0; });
    if (system.getNumEvents() > 0) {
        if (tracks.empty())
            tracks.push_back(system);
        else
            tracks.front().addSequence(system, 0);
    }
    for (int channel = 1; channel <= 16; ++channel) {
        const Sequence part = messages_where(recorded, [channel](const juce::MidiMessage& m) { return m.isForChannel(channel); });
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
    if (format == 0) {
        tracks.push_back(track_in_ticks(*x->events, tempo_events({x->events})));
        return tracks;
    }
    std::vector<const Sequence*> sources;
    for (int t = 0; x->kept && t < x->kept->getNumTracks(); ++t)
        sources.push_back(x->kept->getTrack(t));
    const Tempos tempos = tempo_events(sources);
    for (const Sequence* t : sources)
        tracks.push_back(track_in_ticks(*t, tempos));
    const bool recorded = x->recorded && x->recorded->getNumEvents() > 0;
    if (recorded)
        join_recorded(tracks, track_in_ticks(*x->recorded, tempos));
    // Without a kept file or recorded events the events stand as the one track, rather than an
    // empty file replacing the old one.
    if (!x->kept && !recorded)
        tracks.push_back(track_in_ticks(*x->events, tempo_events({x->events})));
    return tracks;
}

}  // namespace

}  // namespace kiv::midifile

bool kiv::midifile::write_memory(const t_jmidifile* x, t_atom_long format, std::string& out)
{
    if (!x || !x->events || x->events->getNumEvents() == 0 || format < 0 || format > 2)
        return false;
    const std::vector<Sequence> tracks = tracks_to_write(x, format);
    // The header counts tracks in 16 bits.
    if (tracks.size() > 0xFFFF)
        return false;
    juce::MidiFile file;
    file.setTicksPerQuarterNote(kTicksPerQuarter);
    for (const Sequence& track : tracks)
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
