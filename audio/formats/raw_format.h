// A headerless audio format: interleaved samples whose layout the caller describes.
#pragma once

#include <vector>

#include "formats/ext_reader.h"
#include "formats/ext_writer.h"
#include "formats/formats.h"

namespace kiv::audio {

inline constexpr const char* kRawFormatName = "Q52 Raw file";

class RawAudioFormat : public juce::AudioFormat, public FormatExtras {
public:
    RawAudioFormat();

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    // Always a reader (44100 Hz, mono, 32-bit big-endian integers from byte 0, length 0).
    juce::AudioFormatReader* createReaderFor(juce::InputStream* in, bool deleteStreamIfOpeningFails) override;
    juce::AudioFormatWriter* createWriterFor(juce::OutputStream* out, double rate, unsigned channels, int bits,
                                             const juce::StringPairArray& metadata, int quality) override;
    using juce::AudioFormat::createWriterFor;
    // None for a null stream or a depth other than 8, 16, 24 or 32 (the stream stays the caller's).
    ExtWriter* createWriterForFloat(juce::OutputStream* out, double rate, unsigned channels, int bits,
                                    const juce::StringPairArray& metadata, int quality, bool isFloat);
};

class RawReader : public ExtReader {
public:
    explicit RawReader(juce::InputStream* in);
    // Frames past the length read as zeros, and so do bytes missing from the input.
    bool readSamples(int* const* dest, int numDest, int destOffset, juce::int64 start, int num) override;

private:
    std::vector<unsigned char> block_;  // kept, so that reads on the audio thread allocate nothing
};

class RawWriter : public ExtWriter {
public:
    RawWriter(juce::OutputStream* out, double rate, unsigned channels, unsigned bits, bool isFloat);
    bool write(const int** data, int num) override;

private:
    juce::MemoryBlock block_;
};

}  // namespace kiv::audio
