// Finding a MIDI file by folder and name, and reading it into one merged sequence.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "kiv/fileref.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "midifile/midifile_internal.h"
#include "midifile/midifile_memory.h"
#include "kiv/juce_text.h"

namespace kiv::midifile {

namespace {

// Longest file name taken as given in a folder.
constexpr size_t kMaxName = 512;

// The first tempo in beats per minute of the tempo events, 0 when the first is no tempo with
// three data bytes (or gives no tempo at all).
double first_tempo_of(const std::vector<const juce::MidiMessage*>& tempos)
{
    const int micros = tempos.empty() ? 0 : tempo_micros(*tempos.front());
    return micros > 0 ? 60000000.0 / micros : 0;
}

}  // namespace

bool native_file(const char* name, short path, bool must_exist, std::string& out)
{
    if (!name || !*name)
        return false;
    short folder = path;
    char filename[MAX_FILENAME_CHARS] = {};
    if (path != 0 || path_frompotentialpathname(name, &folder, filename) != 0) {
        if (path == 0 && (std::strchr(name, '/') || std::strchr(name, ':')))
            return false;
        folder = path;
        std::strncpy(filename, name, kMaxName);
    }
    char potential[MAX_PATH_CHARS];
    char native[MAX_PATH_CHARS];
    if (path_topotentialname(folder, filename, potential, must_exist ? 1 : 0) != 0 ||
        path_nameconform(potential, native, PATH_STYLE_SLASH, PATH_TYPE_BOOT) != 0 || !*native)
        return false;
    out = native;
    return true;
}

bool parse_file(juce::InputStream& in, juce::MidiFile& file, double& first_tempo, juce::MidiMessageSequence& merged,
                bool include_meta)
{
    // Note pairs are not linked: copies of linked sequences take quadratic time.
    juce::MidiFile raw;
    if (!raw.readFrom(in, false))
        return false;
    std::vector<const juce::MidiMessageSequence*> tracks;
    for (int t = 0; t < raw.getNumTracks(); ++t)
        tracks.push_back(raw.getTrack(t));
    const std::vector<const juce::MidiMessage*> tempos = tempo_events(tracks);
    const TickClock clock(raw.getTimeFormat(), tempos);
    if (!clock.valid())
        return false;
    first_tempo = first_tempo_of(tempos);
    file.clear();
    std::vector<const juce::MidiMessage*> all;
    for (const juce::MidiMessageSequence* t : tracks) {
        juce::MidiMessageSequence track(*t);
        for (juce::MidiMessageSequence::MidiEventHolder* e : track)
            e->message.setTimeStamp(clock.seconds(e->message.getTimeStamp()));
        add_missing_note_offs(track);
        file.addTrack(track);
    }
    // Gathered and sorted once: merging track by track would sort the growing list each time.
    for (int t = 0; t < file.getNumTracks(); ++t)
        for (const juce::MidiMessageSequence::MidiEventHolder* e : *file.getTrack(t))
            if (include_meta || !e->message.isMetaEvent())
                all.push_back(&e->message);
    std::stable_sort(all.begin(), all.end(), [](const juce::MidiMessage* a, const juce::MidiMessage* b) {
        return a->getTimeStamp() < b->getTimeStamp();
    });
    merged.clear();
    for (const juce::MidiMessage* m : all)
        merged.addEvent(*m);
    add_missing_note_offs(merged);
    return true;
}

}  // namespace kiv::midifile

namespace {

// Reads the stream into the object: 0, or -1 with nothing changed.
t_kiv_err adopt(t_jmidifile* x, juce::InputStream& in)
{
    auto file = std::make_unique<juce::MidiFile>();
    auto merged = std::make_unique<juce::MidiMessageSequence>();
    double first_tempo = 0;
    if (!kiv::midifile::parse_file(in, *file, first_tempo, *merged, x->include_meta))
        return -1;
    delete x->events;
    x->events = merged.release();
    if (x->include_meta)
        x->first_tempo = first_tempo;
    delete x->kept;
    x->kept = file->getNumTracks() >= 2 ? file.release() : nullptr;
    return 0;
}

}  // namespace

t_kiv_err kiv::midifile::read_memory(t_jmidifile* x, const void* bytes, size_t size)
{
    if (!x || (!bytes && size))
        return -1;
    juce::MemoryInputStream in(bytes, size, false);
    return adopt(x, in);
}

t_kiv_err jmidifile_read(t_jmidifile* x, const char* name, short path)
{
    std::string native;
    if (!x || !kiv::midifile::native_file(name, path, true, native))
        return -1;
    juce::FileInputStream in{juce::File(kiv::utf8_string(native.c_str()))};
    if (!in.openedOk() || adopt(x, in) != 0) {
        cpost("jmidifile_read: %s is no MIDI file\n", native.c_str());
        return -1;
    }
    return 0;
}
