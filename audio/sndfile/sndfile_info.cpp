// Sound file information through JUCE's format manager.
#include "kiv/sndfile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

#include "kiv/fileref.h"
#include "kiv/path.h"
#include "kiv/text.h"
#include "kiv/juce_text.h"

namespace {

t_kiv_err read_with_juce(const char* fullpath, t_sndfile_info* info)
{
    const juce::File file(kiv::utf8_string(fullpath));
    if (!file.existsAsFile())
        return -1;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (!reader)
        return -1;
    info->samplerate = reader->sampleRate;
    info->length = static_cast<t_atom_long>(reader->lengthInSamples);
    info->bits = static_cast<long>(reader->bitsPerSample);
    info->channels = static_cast<long>(reader->numChannels);
    return 0;
}

}  // namespace

extern "C" {

t_kiv_err sndfile_info(const char* name, short path, t_fourcc, t_sndfile_info* info)
{
    if (!name || !info)
        return -1;
    *info = {};
    char full[MAX_PATH_CHARS] = "";
    if (path == 0)
        strncpy_zero(full, name, sizeof full);
    else if (path_toabsolutesystempath(path, name, full) != 0)
        return -1;
    return read_with_juce(full, info);
}

}  // extern "C"
