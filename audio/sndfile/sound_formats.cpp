// The formats sound files are read with, and the file types the file-type registry gives them.
#include <map>
#include <memory>
#include <mutex>

#include "formats/formats.h"
#include "formats/raw_format.h"
#include "formats/wrapped_reader.h"
#include "kiv/filekind.h"
#include "kiv/sysmem.h"
#include "kiv/symbol.h"
#include "sndfile/jsoundfile.h"

namespace kiv::audio {

namespace {

// A JUCE format whose readers are the layer's.
template <class Base>
class ExtendedFormat : public Base, public FormatExtras {
public:
    // The base format opens the stream, and its result goes through extend_reader before the
    // caller sees it.
    juce::AudioFormatReader* createReaderFor(juce::InputStream* in, bool deleteStreamIfOpeningFails) override
    {
        return extend_reader(Base::createReaderFor(in, deleteStreamIfOpeningFails));
    }
};

// The manager owns the formats and formatOfType merely points at them, so the three members are
// built and dropped together.
struct SoundFormats {
    juce::AudioFormatManager manager;
    std::map<juce::String, t_fourcc> typeOfName;
    std::map<t_fourcc, juce::AudioFormat*> formatOfType;
};

std::mutex g_sound_formats_lock;
std::unique_ptr<SoundFormats> g_sound_formats;

// Gives each format the type of its first extension that is among the "audiofile" types. If the
// first of three extensions has no such type and the second has, the second decides and the third
// is not looked at.
void fill_types(SoundFormats& f)
{
    long count = 0;
    t_fourcc* types = nullptr;
    char owned = 0;
    // On failure both tables stay empty: the formats still work through the manager, but lookups
    // by name give 0 and by type null.
    if (filekind_getfiletypes(gensym("audiofile"), &count, &types, &owned) != 0 || !types)
        return;
    for (int i = 0; i < f.manager.getNumKnownFormats(); ++i) {
        juce::AudioFormat* format = f.manager.getKnownFormat(i);
        for (const juce::String& ext : format->getFileExtensions()) {
            const t_fourcc type = fileformat_suffixtotype(gensym(ext.toRawUTF8()));
            if (type == 0 || std::find(types, types + count, type) == types + count)
                continue;
            f.typeOfName[format->getFormatName()] = type;
            // emplace keeps an existing entry, so when two formats lead to the same type the one
            // registered first serves it.
            f.formatOfType.emplace(type, format);
            break;
        }
    }
    sysmem_freeptr(types);
}

// Builds the set on the first call, or the first after a reset. The lock keeps two threads from
// building it twice, and the tables are filled before the set is stored in the global.
SoundFormats& formats()
{
    std::lock_guard hold(g_sound_formats_lock);
    if (!g_sound_formats) {
        auto f = std::make_unique<SoundFormats>();
        // The manager takes ownership of each format; true makes this one its default. The order
        // of these calls also ranks the formats in fill_types.
        f->manager.registerFormat(new WavFormat, true);
        f->manager.registerFormat(new AiffFormat, false);
        f->manager.registerFormat(new ExtendedFormat<juce::FlacAudioFormat>, false);
        f->manager.registerFormat(new ExtendedFormat<juce::OggVorbisAudioFormat>, false);
        f->manager.registerFormat(new RawAudioFormat, false);
        fill_types(*f);
        g_sound_formats = std::move(f);
    }
    return *g_sound_formats;
}

}  // namespace

juce::AudioFormatManager& sound_formats()
{
    return formats().manager;
}

t_fourcc sound_format_type(const juce::String& formatName)
{
    const auto& table = formats().typeOfName;
    const auto found = table.find(formatName);
    return found == table.end() ? 0 : found->second;
}

// The format stays the manager's: callers must not delete it, nor use it after
// sound_formats_reset.
juce::AudioFormat* sound_format_for_type(t_fourcc type)
{
    const auto& table = formats().formatOfType;
    const auto found = table.find(type);
    return found == table.end() ? nullptr : found->second;
}

// Ends the life of the manager and of every format pointer handed out before; the next lookup
// builds a new set.
void sound_formats_reset()
{
    std::lock_guard hold(g_sound_formats_lock);
    g_sound_formats.reset();
}

}  // namespace kiv::audio
