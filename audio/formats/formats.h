// The audio formats of the audio layer: JUCE's WAV and AIFF formats whose readers keep the
// chunks JUCE skips and whose writers can rewind for loop recording, and a float AIFF writer.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace kiv::audio {

// What the layer's formats answer beside JUCE's queries.
class FormatExtras {
public:
    virtual ~FormatExtras() = default;
    virtual bool canLoopRecord() const { return false; }
};

// canLoopRecord of the layer's formats; false for any other.
bool can_loop_record(const juce::AudioFormat* format);

class WavFormat : public juce::WavAudioFormat, public FormatExtras {
public:
    bool canLoopRecord() const override { return true; }
    juce::AudioFormatReader* createReaderFor(juce::InputStream* in, bool deleteStreamIfOpeningFails) override;
    // JUCE's channel-count form makes its writer through this one.
    juce::AudioFormatWriter* createWriterFor(juce::OutputStream* out, double rate, const juce::AudioChannelSet& layout,
                                             int bits, const juce::StringPairArray& metadata, int quality) override;
    using juce::WavAudioFormat::createWriterFor;
};

class AiffFormat : public juce::AiffAudioFormat, public FormatExtras {
public:
    bool canLoopRecord() const override { return true; }
    juce::AudioFormatReader* createReaderFor(juce::InputStream* in, bool deleteStreamIfOpeningFails) override;
    // JUCE's channel-layout form makes its writer through this one.
    juce::AudioFormatWriter* createWriterFor(juce::OutputStream* out, double rate, unsigned channels, int bits,
                                             const juce::StringPairArray& metadata, int quality) override;
    using juce::AiffAudioFormat::createWriterFor;
    // As createWriterFor; with isFloat and 32 bits, an AIFF-C writer of float samples.
    juce::AudioFormatWriter* createWriterForFloat(juce::OutputStream* out, double rate, unsigned channels, int bits,
                                                  const juce::StringPairArray& metadata, int quality, bool isFloat);
};

}  // namespace kiv::audio
