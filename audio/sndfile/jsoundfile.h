// The instance of "jsoundfile" and the shared formats its objects read with.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <cstring>

#include "formats/ext_reader.h"
#include "kiv/asyncfile.h"
#include "kiv/class.h"
#include "kiv/object.h"
#include "kiv/sndfile.h"

namespace juce {
class AudioTransportSource;
}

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
    juce::AudioFormatReaderSource* readersource;  // the playback chain, owned
    juce::ResamplingAudioSource* resampler;
    juce::AudioTransportSource* transport;
    juce::AudioBuffer<float>* playbuffer;
    juce::AudioSourceChannelInfo* channelinfo;
    juce::AudioFormatWriter* writer;
    juce::TemporaryFile* writetarget;  // the writer's file until it replaces the bound one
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
// Opens the bound-to-be file for reading ("open"): -1 or 0.
t_atom_long jsoundfile_open(t_jsoundfile* x, short path, const char* name, int channels, int buffersize);
// A headerless file's sample type: "int8" … "int32" integers, anything else 32-bit float.
void raw_sample_layout(symbol* type, unsigned* bits, bool* isFloat);
// Rewrites the file so that it begins at the start frame ("rewriteloop"): -1 or 0.
t_atom_long jsoundfile_rewriteloop(t_jsoundfile* x, const char* name, short path, t_atom_long start);

struct JsoundfileMessage {
    method fn;
    const char* name;
};

// Registers the messages as methods called with C arguments.
template <size_t N>
void jsoundfile_addmessages(kivclass* c, const JsoundfileMessage (&messages)[N])
{
    for (const auto& m : messages)
        class_addmethod(c, m.fn, m.name, atomtype_cant, 0);
}

void jsoundfile_addreadmethods(kivclass* c);
void jsoundfile_addwritemethods(kivclass* c);
void jsoundfile_addplaymethods(kivclass* c);

// The playback chain for a channel count (negative: the reader's) and a buffer size, and its release.
void jsoundfile_buildchain(t_jsoundfile* x, int channels, int buffersize);
void jsoundfile_releasechain(t_jsoundfile* x);
// Finishes the writer's file, which then replaces the bound file, and releases the writer.
void jsoundfile_releasewriter(t_jsoundfile* x);

// The engine's channel count (word 0) and rewind flag (word 1) of a request, two 32-bit values
// in the requester's first word.
inline int32_t request_word(const t_asyncfile_params* p, int word)
{
    int32_t v[2];
    std::memcpy(v, &p->user1, sizeof v);
    return v[word];
}

}  // namespace kiv::audio
