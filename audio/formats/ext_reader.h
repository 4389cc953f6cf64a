// Readers of the audio layer: JUCE's reader with the raw-layout members, a partial read that
// reports the frames it read, and the AIFF instrument and marker blocks.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstddef>

namespace kiv::audio {

class ExtReader : public juce::AudioFormatReader {
public:
    ExtReader(juce::InputStream* in, const juce::String& formatName) : juce::AudioFormatReader(in, formatName) {}

    // Reads num frames from start into dest from destOffset and sets *framesRead; the default
    // reads them all with readSamples.
    virtual bool readPartialSamples(int* const* dest, int numDest, int destOffset, juce::int64 start, juce::int64* framesRead,
                                    int num);
    // The kept AIFF "INST" (28 bytes) and "MARK" blocks, or null.
    virtual const void* getInstrumentData() const { return nullptr; }
    virtual const void* getMarkerData() const { return nullptr; }
    virtual size_t getMarkerDataSize() const { return 0; }

    // Reads num frames from start (negative: leading silence) into numDest channels. Channels the
    // file lacks are copies of the last one read with fill, else zero.
    bool readSomeIfNotAll(int* const* dest, int numDest, juce::int64 start, int num, juce::int64* framesRead, bool fill);
    // The same into floats: integer data are scaled by 2^-31.
    bool readSomeIfNotAll(float* const* dest, int numDest, juce::int64 start, int num, juce::int64* framesRead, bool fill);

    juce::int64 headerOffset = 0;  // bytes before the first sample
    juce::int64 frameLimit = 0;    // 0: none
    bool littleEndian = false;
};

}  // namespace kiv::audio
