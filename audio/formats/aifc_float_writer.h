// An AIFF-C writer of 32-bit floating-point samples ("fl32").
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace kiv::audio {

class AifcFloatWriter : public juce::AudioFormatWriter {
public:
    AifcFloatWriter(juce::OutputStream* out, double rate, unsigned channels);
    ~AifcFloatWriter() override;

    bool write(const int** data, int num) override;

private:
    void writeHeader();

    juce::MemoryBlock block_;
    juce::int64 headerPosition_ = 0;
    juce::uint64 frames_ = 0, bytes_ = 0;
    bool failed_ = false;
};

// The 80-bit extended form of a sample rate, as AIFF's common chunk holds it.
void aiff_extended_rate(double rate, unsigned char out[10]);

}  // namespace kiv::audio
