// Small sound files built byte by byte: AIFF and WAV images with chosen extra chunks, and a raw
// reader over bytes in memory.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "formats/aifc_float_writer.h"
#include "formats/raw_format.h"

namespace kiv::test {

using Bytes = std::vector<unsigned char>;

inline void put_be(Bytes& b, uint32_t v, int n)
{
    for (int i = n - 1; i >= 0; --i)
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

inline void put_le(Bytes& b, uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

inline void put_tag(Bytes& b, const char* t)
{
    b.insert(b.end(), t, t + 4);
}

struct Chunk {
    const char* id;
    Bytes body;
};

// The chunks with their lengths in the file's byte order, odd ones padded.
inline void append_chunks(Bytes& body, std::initializer_list<Chunk> extra, bool bigEndian)
{
    for (const Chunk& c : extra) {
        put_tag(body, c.id);
        (bigEndian ? put_be : put_le)(body, static_cast<uint32_t>(c.body.size()), 4);
        body.insert(body.end(), c.body.begin(), c.body.end());
        if (c.body.size() & 1)
            body.push_back(0);
    }
}

// A 16-bit mono AIFF file at 44100 Hz holding frames 0..frames-1 (frame i = i), with the given
// chunks before the sound data; odd chunks are padded. The common chunk may claim other channel
// counts and depths.
inline Bytes aiff_file(std::initializer_list<Chunk> extra, int frames = 4, uint32_t channels = 1, uint32_t bits = 16)
{
    Bytes body;
    put_tag(body, "AIFF");
    put_tag(body, "COMM");
    put_be(body, 18, 4);
    put_be(body, channels, 2);
    put_be(body, static_cast<uint32_t>(frames), 4);
    put_be(body, bits, 2);
    unsigned char rate[10];
    kiv::audio::aiff_extended_rate(44100.0, rate);
    body.insert(body.end(), rate, rate + 10);
    append_chunks(body, extra, true);
    put_tag(body, "SSND");
    put_be(body, static_cast<uint32_t>(8 + 2 * frames), 4);
    put_be(body, 0, 4);
    put_be(body, 0, 4);
    for (int i = 0; i < frames; ++i)
        put_be(body, static_cast<uint32_t>(i), 2);
    Bytes file;
    put_tag(file, "FORM");
    put_be(file, static_cast<uint32_t>(body.size()), 4);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// A 16-bit mono WAV file of 4 frames with the given chunks after the sound data.
inline Bytes wav_file(std::initializer_list<Chunk> extra)
{
    Bytes body;
    put_tag(body, "WAVE");
    put_tag(body, "fmt ");
    put_le(body, 16, 4);
    put_le(body, 1, 2);
    put_le(body, 1, 2);
    put_le(body, 44100, 4);
    put_le(body, 88200, 4);
    put_le(body, 2, 2);
    put_le(body, 16, 2);
    put_tag(body, "data");
    put_le(body, 8, 4);
    for (int i = 0; i < 4; ++i)
        put_le(body, static_cast<uint32_t>(i), 2);
    append_chunks(body, extra, false);
    Bytes file;
    put_tag(file, "RIFF");
    put_le(file, static_cast<uint32_t>(body.size()), 4);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

inline juce::InputStream* memory_stream(const Bytes& b)
{
    return new juce::MemoryInputStream(b.data(), b.size(), true);
}

// A raw reader over the bytes, at the format's defaults but for the length.
inline std::unique_ptr<kiv::audio::RawReader> raw_reader(const Bytes& b, juce::int64 length)
{
    kiv::audio::RawAudioFormat raw;
    std::unique_ptr<kiv::audio::RawReader> r(
        static_cast<kiv::audio::RawReader*>(raw.createReaderFor(memory_stream(b), true)));
    r->lengthInSamples = length;
    return r;
}

}  // namespace kiv::test
