// The layer's writers: raw sample encodings, rewinding WAV and AIFF writers whose header keeps
// the length reached before the rewind, and the floating-point AIFF-C writer.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "audio/formats/format_bytes.h"
#include "formats/ext_writer.h"
#include "formats/formats.h"
#include "formats/raw_format.h"

using kiv::test::Bytes;

namespace {

// Runs one write through the raw writer and returns the bytes it leaves in memory. The channel
// count is the size of the list, null entries included. A refused writer gives an empty result,
// which can't match a case that expects bytes.
Bytes raw_output(int bits, bool little, bool isFloat, std::vector<const int*> channels, int frames)
{
    juce::MemoryBlock block;
    kiv::audio::RawAudioFormat raw;
    std::unique_ptr<kiv::audio::ExtWriter> w(raw.createWriterForFloat(
        new juce::MemoryOutputStream(block, false), 44100, static_cast<unsigned>(channels.size()), bits, {}, 0, isFloat));
    if (!w)
        return {};
    // The creating call has no argument for byte order, so it is set on the writer before the
    // first write.
    w->littleEndian = little;
    EXPECT_TRUE(w->write(channels.data(), frames));
    // The writer owns its stream and deletes it here. While a MemoryOutputStream lives, its block
    // may hold spare capacity at the end; deleting the stream trims the block to the bytes
    // written. Reading the block's size before this line could return extra bytes.
    w.reset();
    const auto* p = static_cast<const unsigned char*>(block.getData());
    return Bytes(p, p + block.getSize());
}

}  // namespace

TEST(AudioRawWriter, SampleEncodings)
{
    // Samples are 32-bit values with the full scale at the top, so 8 bits keep only the highest
    // byte: 0x80000000 gives 0x80 and 0x7FFFFFFF gives 0x7F. The largest value must not round up,
    // as that would wrap to the most negative one.
    const int lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    const int extremes[] = {lo, hi};
    const int word[] = {0x12345678};
    // Float samples travel through the int arrays as bit patterns. -0.5f is 0xBF000000, which
    // least significant byte first is 00 00 00 BF.
    const int floatBits[] = {static_cast<int>(std::bit_cast<uint32_t>(-0.5f))};
    struct Case {
        int bits;
        bool little;
        bool isFloat;
        const int* data;
        int frames;
        Bytes want;
    };
    // The word's four bytes all differ, so a wrong order or a wrong cut shows. At 16 bits
    // 0x12345678 keeps 0x1234 and drops the rest.
    const Case cases[] = {
        {8, false, false, extremes, 2, {0x80, 0x7F}},
        {16, false, false, word, 1, {0x12, 0x34}},
        {16, true, false, word, 1, {0x34, 0x12}},
        {24, false, false, word, 1, {0x12, 0x34, 0x56}},
        {24, true, false, word, 1, {0x56, 0x34, 0x12}},
        {32, false, false, word, 1, {0x12, 0x34, 0x56, 0x78}},
        {32, true, true, floatBits, 1, {0x00, 0x00, 0x00, 0xBF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, little " << c.little);
        EXPECT_EQ(raw_output(c.bits, c.little, c.isFloat, {c.data}, c.frames), c.want);
    }
}

TEST(AudioRawWriter, NullChannelEndsTheList)
{
    // At 8 bits each value keeps its top byte, so a gives 1, 2 and b gives 3, 4. In the first call
    // b stands after the null and is not written, yet each frame is still three samples wide: 1 0
    // 0, then 2 0 0.
    const int a[] = {0x01000000, 0x02000000}, b[] = {0x03000000, 0x04000000};
    EXPECT_EQ(raw_output(8, false, false, {a, nullptr, b}, 2), (Bytes{1, 0, 0, 2, 0, 0}));
    EXPECT_EQ(raw_output(8, false, false, {a, b}, 2), (Bytes{1, 3, 2, 4}));
}

TEST(AudioRawWriter, RefusedWriters)
{
    kiv::audio::RawAudioFormat raw;
    juce::MemoryBlock block;
    auto* out = new juce::MemoryOutputStream(block, false);
    // One stream goes through all four refusals, which works only because a refused call does not
    // take ownership of it. If a refusal deleted the stream, the next call and the delete below
    // would use freed memory.
    for (int bits : {0, 12, 20, 64})
        EXPECT_EQ(raw.createWriterForFloat(out, 44100, 1, bits, {}, 0, false), nullptr) << bits;
    delete out;  // still the caller's
    // The depth is a valid one here, so the missing stream is what gets the call refused.
    EXPECT_EQ(raw.createWriterFor(nullptr, 44100, 1, 16, {}, 0), nullptr);
    std::unique_ptr<juce::AudioFormatWriter> w(
        raw.createWriterFor(new juce::MemoryOutputStream(block, false), 44100, 1, 16, {}, 0));
    ASSERT_TRUE(w);
    // A raw writer exists but cannot go back to its start, and the call without a float flag makes
    // an integer writer.
    EXPECT_FALSE(kiv::audio::reset_write_position(w.get()));
    EXPECT_FALSE(w->isFloatingPoint());
}

namespace {

// A ramp of frames, each channel offset, as 32-bit values or float bit patterns.
std::vector<std::vector<int>> ramp(int channels, int frames, int base, bool isFloat)
{
    // Both forms stand for the same level, v / 65536 of full scale: the integer form is v × 32768
    // out of 2^31. At 16 bits the stored sample is v / 2, hence the even values. The base must be
    // even too, and v must stay below 65536 or the shift leaves the int range; the largest here is
    // 999 × 8 + 2 = 7994.
    std::vector<std::vector<int>> data(static_cast<size_t>(channels), std::vector<int>(static_cast<size_t>(frames)));
    for (int c = 0; c < channels; ++c)
        for (int f = 0; f < frames; ++f) {
            const int v = base + f * 8 + 2 * c;  // even: exact at 16 bits
            data[c][f] = isFloat ? static_cast<int>(std::bit_cast<uint32_t>(static_cast<float>(v) / 65536.0f)) : v << 15;
        }
    return data;
}

bool write_all(juce::AudioFormatWriter& w, const std::vector<std::vector<int>>& data)
{
    // The frame count comes from the first channel, so the data need at least one channel and all
    // of them the same length. The list has no null at its end and must match the writer's channel
    // count.
    std::vector<const int*> ptrs;
    for (const auto& c : data)
        ptrs.push_back(c.data());
    return w.write(ptrs.data(), static_cast<int>(data[0].size()));
}

}  // namespace

TEST(AudioRewindWriter, HeaderKeepsTheLengthBeforeTheRewind)
{
    struct Case {
        const char* format;
        int bits;
        int channels;
        bool isFloat;
        int first;  // frames before the rewind
    };
    // The two cases of 999 frames give an odd number of data bytes, 999 at 8 bits and 2997 at 24,
    // so the chunk's padding to an even length is covered as well.
    const Case cases[] = {
        {"WAV", 16, 2, false, 1000}, {"WAV", 8, 1, false, 999}, {"WAV", 32, 1, true, 1000},
        {"AIFF", 16, 2, false, 1000}, {"AIFF", 24, 1, false, 999}, {"AIFF", 32, 2, true, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.bits << " bits, " << c.channels << " channels");
        const bool wav = std::string(c.format) == "WAV";
        kiv::audio::WavFormat wavFormat;
        kiv::audio::AiffFormat aiffFormat;
        EXPECT_TRUE(kiv::audio::can_loop_record(wav ? static_cast<juce::AudioFormat*>(&wavFormat) : &aiffFormat));
        juce::MemoryBlock block;
        auto* out = new juce::MemoryOutputStream(block, false);
        // WAV needs no float flag, as its 32-bit files are floating point; for AIFF the flag
        // chooses between integers and floats.
        std::unique_ptr<juce::AudioFormatWriter> w(
            wav ? wavFormat.createWriterFor(out, 44100, static_cast<unsigned>(c.channels), c.bits, {}, 0)
                : aiffFormat.createWriterForFloat(out, 44100, static_cast<unsigned>(c.channels), c.bits, {}, 0, c.isFloat));
        ASSERT_TRUE(w);
        EXPECT_EQ(w->isFloatingPoint(), c.isFloat);
        ASSERT_TRUE(write_all(*w, ramp(c.channels, c.first, 0, c.isFloat)));
        // The second write covers frames 0 to 299 only. The frames after them must survive from
        // the first ramp, and the header must still count all of the first write.
        ASSERT_TRUE(kiv::audio::reset_write_position(w.get()));
        ASSERT_TRUE(write_all(*w, ramp(c.channels, 300, 5000, c.isFloat)));
        // Destroying the writer completes the file, so the block can be read only after this.
        w.reset();

        // JUCE's own readers read the file back.
        juce::WavAudioFormat plainWav;
        juce::AiffAudioFormat plainAiff;
        juce::AudioFormat& plain = wav ? static_cast<juce::AudioFormat&>(plainWav) : plainAiff;
        std::unique_ptr<juce::AudioFormatReader> r(
            plain.createReaderFor(new juce::MemoryInputStream(block, false), true));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->lengthInSamples, c.first);
        EXPECT_EQ(r->numChannels, static_cast<unsigned>(c.channels));
        juce::AudioBuffer<float> got(c.channels, c.first);
        ASSERT_TRUE(r->read(&got, 0, c.first, 0, true, true));
        // The ramp is not exact at 8 bits, so a step of 0 skips the sample checks and that case
        // tests only the header.
        const float step = 1.0f / 65536.0f * (c.bits == 8 ? 0.0f : 1.0f);
        if (step > 0) {
            // Frames 299 and 300 lie on either side of the seam. In stereo the last channel at 299
            // is 5000 + 2392 + 2 = 7394 steps, from the second ramp; channel 0 at 300 is back at
            // 2400, from the first.
            EXPECT_FLOAT_EQ(got.getSample(c.channels - 1, 299), (5000 + 299 * 8 + 2 * (c.channels - 1)) * step);
            EXPECT_FLOAT_EQ(got.getSample(0, 300), 300 * 8 * step);
            EXPECT_FLOAT_EQ(got.getSample(0, c.first - 1), (c.first - 1) * 8 * step);
        }
    }
}

TEST(AudioRewindWriter, OnlyTheLayersWavAndAiffWritersRewind)
{
    // The format alone is not enough: JUCE's own WAV writer is refused, and so is a null writer.
    juce::MemoryBlock block;
    juce::WavAudioFormat plainWav;
    std::unique_ptr<juce::AudioFormatWriter> w(
        plainWav.createWriterFor(new juce::MemoryOutputStream(block, false), 44100, 1, 16, {}, 0));
    ASSERT_TRUE(w);
    EXPECT_FALSE(kiv::audio::reset_write_position(w.get()));
    EXPECT_FALSE(kiv::audio::reset_write_position(nullptr));
    kiv::audio::RawAudioFormat raw;
    EXPECT_FALSE(kiv::audio::can_loop_record(&raw));
    EXPECT_FALSE(kiv::audio::can_loop_record(&plainWav));
}

TEST(AudioAifcFloat, HeaderChunksAndBitExactReadBack)
{
    // Values that a detour through integers would damage: two beyond full scale, one far below the
    // smallest integer step, and a negative zero. They are interleaved, so the left channel gets
    // 0.1, 1e-20 and -0.0.
    const float values[] = {0.1f, -1.5f, 1e-20f, 3.25f, -0.0f, 1.0f};
    for (double rate : {44100.0, 48000.0, 22050.0, 96000.0}) {
        SCOPED_TRACE(rate);
        juce::MemoryBlock block;
        kiv::audio::AiffFormat aiff;
        std::unique_ptr<juce::AudioFormatWriter> w(
            aiff.createWriterForFloat(new juce::MemoryOutputStream(block, false), rate, 2, 32, {}, 0, true));
        ASSERT_TRUE(w);
        ASSERT_TRUE(w->isFloatingPoint());
        std::vector<int> l, r;
        for (size_t i = 0; i < 6; i += 2) {
            l.push_back(static_cast<int>(std::bit_cast<uint32_t>(values[i])));
            r.push_back(static_cast<int>(std::bit_cast<uint32_t>(values[i + 1])));
        }
        const int* ptrs[] = {l.data(), r.data()};
        ASSERT_TRUE(w->write(ptrs, 3));
        w.reset();

        const std::string bytes(static_cast<const char*>(block.getData()), block.getSize());
        EXPECT_EQ(bytes.substr(0, 4), "FORM");
        EXPECT_EQ(bytes.substr(8, 4), "AIFC");
        EXPECT_NE(bytes.find("FVER"), std::string::npos);
        const auto comm = bytes.find("COMM");
        ASSERT_NE(comm, std::string::npos);
        // The compression type follows the chunk's name (4), length (4), channels (2), frames (4),
        // bits (2) and the 10-byte sample rate: 26 bytes from the name.
        EXPECT_EQ(bytes.substr(comm + 26, 4), "fl32");
        // A Pascal string: the length byte 0x15 is 21, then 21 characters. The literal is split
        // because the digits "32" would otherwise be read as part of the hex escape.
        EXPECT_EQ(bytes.substr(comm + 30, 22), std::string("\x15") + "32-bit floating point");
        // 92 bytes come before the samples: 12 for FORM, 12 for FVER, 52 for COMM and 16 for the
        // start of SSND. Three frames of two 4-byte samples add 24.
        EXPECT_EQ(bytes.size(), 92u + 24u);

        juce::AiffAudioFormat plain;
        std::unique_ptr<juce::AudioFormatReader> reader(
            plain.createReaderFor(new juce::MemoryInputStream(block, false), true));
        ASSERT_TRUE(reader);
        EXPECT_TRUE(reader->usesFloatingPointData);
        EXPECT_EQ(reader->sampleRate, rate);
        EXPECT_EQ(reader->lengthInSamples, 3);
        juce::AudioBuffer<float> got(2, 3);
        ASSERT_TRUE(reader->read(&got, 0, 3, 0, true, true));
        for (int i = 0; i < 3; ++i) {
            // Compared as bits, since -0.0 and 0.0 are equal as floats.
            EXPECT_EQ(std::bit_cast<uint32_t>(got.getSample(0, i)), std::bit_cast<uint32_t>(values[2 * i]));
            EXPECT_EQ(std::bit_cast<uint32_t>(got.getSample(1, i)), std::bit_cast<uint32_t>(values[2 * i + 1]));
        }
    }
    // Without the flag, or below 32 bits, the plain AIFF writer.
    juce::MemoryBlock block;
    kiv::audio::AiffFormat aiff;
    std::unique_ptr<juce::AudioFormatWriter> w16(
        aiff.createWriterForFloat(new juce::MemoryOutputStream(block, false), 44100, 1, 16, {}, 0, true));
    ASSERT_TRUE(w16);
    EXPECT_FALSE(w16->isFloatingPoint());
    w16.reset();
    EXPECT_EQ(std::string(static_cast<const char*>(block.getData()) + 8, 4), "AIFF");
    // 32-bit integers are refused in AIFF, and the stream stays with the caller, who deletes it.
    auto* out = new juce::MemoryOutputStream(block, false);
    EXPECT_EQ(aiff.createWriterForFloat(out, 44100, 1, 32, {}, 0, false), nullptr);
    delete out;
}
