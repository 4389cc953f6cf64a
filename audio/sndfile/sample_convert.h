// Interleaved float samples turned into the 32-bit channel arrays a writer takes, with the
// dither, noise shaping and rounding of the sound-file class.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <vector>

#include "kiv/types.h"

namespace kiv::audio {

struct SampleConversion {
    t_atom_long dither = 0;        // 0 none, 1 triangular, 2 or more triangular with noise shaping
    t_atom_long quantization = 0;  // 0 round to nearest (ties to even), else round down
    uint64_t seed = 0;             // of the dither's generator; 0 takes one from the clock
};

// Fills one array per channel (frames values each) from frames × channels interleaved samples:
// the float bit patterns for a floating-point writer, else full-scale 32-bit integers of which a
// writer of bits keeps the top bits.
void convert_samples(const float* samples, size_t frames, int channels, int bits, bool isFloat,
                     const SampleConversion& how, std::vector<std::vector<int>>& out);

// Writes values interleaved samples of channels channels (values ÷ channels frames) through the
// writer; false when the writer fails.
bool write_sample_block(juce::AudioFormatWriter& writer, const float* samples, uint64_t values, int channels,
                        const SampleConversion& how);

// The frames of one block of a whole-file write: all of them while they take at most 16 MiB of
// output, else as many as fit (at least one).
uint64_t whole_write_block_frames(uint64_t frames, int bits, int channels);

// Writes frames interleaved frames in blocks of whole_write_block_frames; false at the first
// block the writer fails.
bool write_sample_blocks(juce::AudioFormatWriter& writer, const float* samples, uint64_t frames, int channels,
                         const SampleConversion& how);

}  // namespace kiv::audio
