// The instance of "jsoundfile" and the shared formats its objects read with.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include "formats/ext_reader.h"
#include "kiv/asyncfile.h"
#include "kiv/object.h"
#include "kiv/sndfile.h"

namespace kiv::audio {

// File types the class tests.
inline constexpr t_fourcc kTypeRaw = 0x44415441;   // 'DATA'
inline constexpr t_fourcc kTypeAiff = 0x41494646;  // 'AIFF'
inline constexpr t_fourcc kTypeFlac = 0x464C4143;  // 'FLAC'

struct t_jsoundfile {
    object ob;
    object* callbackowner;
    void (*callback)(object*);
    juce::File* file;  // owned, like the reader and the writer
    char* memory;  // the whole file, when it is not in a disk folder
    t_ptr_uint memorysize;
    ExtReader* reader;
    juce::AudioFormatWriter* writer;
    long samplerate;
    unsigned long vectorsize;
    t_fourcc filetype;
    long instrument[13];
    char started;
    const void* markers;
    char forcefloat;
    char ready;
    t_asyncfile* async;
    char writerfloat;
    char writercanloop;
    t_atom_long dither;
    t_atom_long quantization;
};

// The shared format manager in its order (WAV, AIFF, FLAC, Ogg Vorbis, raw) and the type of a
// format's name, 0 when it has none; set up on first use.
juce::AudioFormatManager& sound_formats();
t_fourcc sound_format_type(const juce::String& formatName);
juce::AudioFormat* sound_format_for_type(t_fourcc type);
// Forgets the tables, so that the next use reads the file-type registry again.
void sound_formats_reset();

// Binds the file ("open"'s first step): -1 when it cannot be read.
t_kiv_err jsoundfile_bind(t_jsoundfile* x, short path, const char* name);
void jsoundfile_close(t_jsoundfile* x);

void jsoundfile_addreadmethods(kivclass* c);

}  // namespace kiv::audio
