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

namespace kiv::midifile {

namespace {

// Longest file name taken as given in a folder.
constexpr size_t kMaxName = 512;

// The first tempo of the file in beats per minute, 0 when its first tempo event is no tempo
// with three data bytes (or gives no tempo at all).
double first_tempo_of(const juce::MidiFile& file)
{
    juce::MidiMessageSequence tempos;
    file.findAllTempoEvents(tempos);
    if (tempos.getNumEvents() == 0)
        return 0;
    const int micros = tempo_micros(tempos.getEventPointer(0)->message);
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

bool parse_file(juce::InputStream& in, juce::MidiFile& file, juce::MidiMessageSequence& merged, bool include_meta)
{
    if (!file.readFrom(in, true) || file.getTimeFormat() == 0)
        return false;
    file.convertTimestampTicksToSeconds();
    // Gathered and sorted once: merging track by track would sort the growing list each time.
    std::vector<const juce::MidiMessage*> all;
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
    merged.updateMatchedPairs();
    return true;
}

}  // namespace kiv::midifile

namespace {

// Reads the stream into the object: 0, or -1 with nothing changed.
t_kiv_err adopt(t_jmidifile* x, juce::InputStream& in)
{
    auto file = std::make_unique<juce::MidiFile>();
    auto merged = std::make_unique<juce::MidiMessageSequence>();
    if (!kiv::midifile::parse_file(in, *file, *merged, x->include_meta))
        return -1;
    delete x->events;
    x->events = merged.release();
    if (x->include_meta)
        x->first_tempo = kiv::midifile::first_tempo_of(*file);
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
    juce::FileInputStream in{juce::File(juce::String::fromUTF8(native.c_str()))};
    if (!in.openedOk() || adopt(x, in) != 0) {
        cpost("jmidifile_read: %s is no MIDI file\n", native.c_str());
        return -1;
    }
    return 0;
}
