// The MIDI file object's record and what its sources share.
#pragma once

#include <string>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

#include "kiv/midifile.h"
#include "kiv/object.h"

// Zero-filled by the allocator: every pointer starts empty.
struct _jmidifile {
    struct object ob;
    // Every event of the last file read, merged, plus the recorded events; times in seconds.
    juce::MidiMessageSequence* events;
    // The last file read, when it had two or more tracks.
    juce::MidiFile* kept;
    // The events added byte by byte since the last clear.
    juce::MidiMessageSequence* recorded;
    // The bytes of the message being assembled (a kernel memory block).
    unsigned char* buffer;
    int capacity;
    int length;
    // Status of the message being assembled (running status); 0 for none.
    unsigned char status;
    double last_byte_time;
    bool in_sysex;
    // Beats per minute of the first tempo event of the last file read with meta events; 0 when none.
    double first_tempo;
    bool include_meta;
};

namespace kiv::midifile {

// Ticks per quarter note of the files written.
constexpr int kTicksPerQuarter = 960;

// The native path of the file name in the folder (a path name when path is 0); with must_exist
// the file must be there. False when there is none.
bool native_file(const char* name, short path, bool must_exist, std::string& out);

// The microseconds per quarter note of a tempo event with three data bytes; 0 for other messages.
int tempo_micros(const juce::MidiMessage& m);

// The tempo meta events of the tracks in time order (track order among equal times).
std::vector<const juce::MidiMessage*> tempo_events(const std::vector<const juce::MidiMessageSequence*>& tracks);

// Seconds of the ticks of a file with the time format and tempo events.
class TickClock {
public:
    TickClock(short time_format, const std::vector<const juce::MidiMessage*>& tempos);
    // False for a format that gives no time (no ticks per quarter, no frames or subframes).
    bool valid() const;
    double seconds(double tick) const;

private:
    struct Change {
        double tick;
        double seconds;
        double per_tick;
    };
    std::vector<Change> changes_;
    double tick_length_ = 0;
    double frames_ = 0;
};

// Adds a note-off before every note-on whose key is still sounding on its channel.
void add_missing_note_offs(juce::MidiMessageSequence& sequence);

// Turns the times of the sequence from seconds into ticks at kTicksPerQuarter, the gap since the
// previous event taken at the last tempo before the event, then adds missing note-offs.
void seconds_to_ticks(juce::MidiMessageSequence& sequence, const std::vector<const juce::MidiMessage*>& tempos);

// Reads the stream into file (times in seconds), its first tempo in beats per minute (0 for
// none) and every track's events into merged, in time order, meta events only when asked;
// false when the stream holds no MIDI file.
bool parse_file(juce::InputStream& in, juce::MidiFile& file, double& first_tempo, juce::MidiMessageSequence& merged,
                bool include_meta);

}  // namespace kiv::midifile
