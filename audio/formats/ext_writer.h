// Writers of the audio layer: JUCE's writer with a byte-order flag and a rewind to the first
// sample, and the interleaved sample encoding they share.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>

namespace kiv::audio {

class ExtWriter : public juce::AudioFormatWriter {
public:
    ExtWriter(juce::OutputStream* out, const juce::String& formatName, double rate, unsigned channels, unsigned bits)
        : juce::AudioFormatWriter(out, formatName, rate, channels, bits)
    {
    }
    // Positions the output at the first sample datum; false when this writer cannot.
    virtual bool resetWritePosition() { return false; }

    bool littleEndian = false;  // read only by the raw writer
};

// resetWritePosition of the layer's writers; false for any other.
bool reset_write_position(juce::AudioFormatWriter* writer);

struct SampleLayout {
    int bits = 16;
    bool littleEndian = false;
    bool unsigned8 = false;  // 8-bit samples offset by 128 (WAV)
};

// Interleaves the top bits of each 32-bit value of the channels into out (frames × channels ×
// bits ÷ 8 bytes); a null channel ends the list: it and every later one are written as zeros.
void encode_interleaved(const int* const* data, int channels, int frames, SampleLayout layout, unsigned char* out);

}  // namespace kiv::audio
