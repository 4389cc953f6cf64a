// Float samples to writer values: dither, noise shaping, clipping and rounding.
#include "sndfile/sample_convert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "kiv/random.h"

namespace kiv::audio {

namespace {

constexpr uint64_t kWholeWriteBlockBytes = 16777216;
constexpr double kFullScale = 2147483647.0;

// The 32-bit value of y: clipped to [-1, 1] (NaN taken as -1), rounded down or to nearest even.
int32_t full_scale(double y, bool roundDown)
{
    if (!(y > -1.0))
        return -2147483647;
    const double z = std::min(y, 1.0) * kFullScale;
    return static_cast<int32_t>(roundDown ? std::floor(z) : std::nearbyint(z));
}

// Triangular dither of one step, with the shaping weight's error feedback; its state runs on
// through a whole block, from one channel into the next.
class Dither {
public:
    Dither(int bits, bool shaped, uint64_t seed)
        : q_(std::ldexp(1.0, bits - 1)), step_(1.0 / q_), weight_(shaped ? 0.5 : 0.0)
    {
        random_xoshiro256_seed(seed, &state_);
    }

    double apply(double x)
    {
        const double r1 = random_xoshiro256_nextdouble_unipolar(&state_);
        const double r2 = random_xoshiro256_nextdouble_unipolar(&state_);
        const double s = weight_ == 0.0 ? x : x + weight_ * (2.0 * e1_ - e2_);
        const double y = s + (r1 - r2) * step_ + 0.5 * step_;
        if (weight_ != 0.0) {
            double m = std::trunc(q_ * y);
            if (y < 0)
                m -= 1.0;
            e2_ = e1_;
            e1_ = s - m * step_;
            // A NaN or an infinity leaves no error to shape into the samples after it.
            if (!std::isfinite(e1_))
                e1_ = 0.0;
        }
        return y;
    }

private:
    random_xoshiro256_state state_{};
    double q_, step_, weight_;
    double e1_ = 0.0, e2_ = 0.0;
};

}  // namespace

void convert_samples(const float* samples, size_t frames, int channels, int bits, bool isFloat,
                     const SampleConversion& how, std::vector<std::vector<int>>& out)
{
    out.assign(static_cast<size_t>(std::max(channels, 0)), std::vector<int>(frames));
    const auto at = [&](size_t f, int c) { return samples[f * static_cast<size_t>(channels) + static_cast<size_t>(c)]; };
    if (isFloat) {
        for (int c = 0; c < channels; ++c)
            for (size_t f = 0; f < frames; ++f) {
                const float v = at(f, c);
                std::memcpy(&out[static_cast<size_t>(c)][f], &v, sizeof v);
            }
        return;
    }
    const bool roundDown = how.quantization != 0;
    if (how.dither == 0) {
        for (int c = 0; c < channels; ++c)
            for (size_t f = 0; f < frames; ++f)
                out[static_cast<size_t>(c)][f] = full_scale(static_cast<double>(at(f, c)), roundDown);
        return;
    }
    Dither dither(bits, how.dither >= 2, how.seed);
    for (int c = 0; c < channels; ++c)
        for (size_t f = 0; f < frames; ++f)
            out[static_cast<size_t>(c)][f] = full_scale(dither.apply(static_cast<double>(at(f, c))), roundDown);
}

bool write_sample_block(juce::AudioFormatWriter& writer, const float* samples, uint64_t values, int channels,
                        const SampleConversion& how)
{
    const uint64_t frames = channels > 0 ? values / static_cast<uint64_t>(channels) : 0;
    if (frames == 0)
        return true;
    if (frames > static_cast<uint64_t>(std::numeric_limits<int>::max()))
        return false;
    std::vector<std::vector<int>> arrays;
    convert_samples(samples, static_cast<size_t>(frames), channels, writer.getBitsPerSample(), writer.isFloatingPoint(),
                    how, arrays);
    // Some writers (FLAC, Ogg Vorbis) take one array for each of their channels, whatever the
    // list's end says: the channels the samples lack are silent.
    const auto writerChannels = static_cast<size_t>(writer.getNumChannels());
    if (arrays.size() < writerChannels)
        arrays.resize(writerChannels, std::vector<int>(static_cast<size_t>(frames), 0));
    std::vector<const int*> list;
    for (const auto& a : arrays)
        list.push_back(a.data());
    list.push_back(nullptr);
    return writer.write(list.data(), static_cast<int>(frames));
}

uint64_t whole_write_block_frames(uint64_t frames, int bits, int channels)
{
    const uint64_t bytesPerFrame = static_cast<uint64_t>(std::max(bits, 0) / 8) * static_cast<uint64_t>(std::max(channels, 0));
    if (bytesPerFrame == 0 || frames * bytesPerFrame <= kWholeWriteBlockBytes)
        return frames;
    return std::max<uint64_t>(1, kWholeWriteBlockBytes / bytesPerFrame);
}

bool write_sample_blocks(juce::AudioFormatWriter& writer, const float* samples, uint64_t frames, int channels,
                         const SampleConversion& how)
{
    if (channels < 1)
        return true;
    const uint64_t block = whole_write_block_frames(frames, writer.getBitsPerSample(), channels);
    for (uint64_t first = 0; first < frames; first += block) {
        const uint64_t n = std::min(block, frames - first);
        if (!write_sample_block(writer, samples + first * static_cast<uint64_t>(channels),
                                n * static_cast<uint64_t>(channels), channels, how))
            return false;
    }
    return true;
}

}  // namespace kiv::audio
