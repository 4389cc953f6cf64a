// The layer's readers: partial reads with leading silence and filled channels, the raw reader's
// layouts, and the AIFF and WAV chunks kept beside JUCE's readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "audio/formats/format_bytes.h"
#include "formats/chunk_scan.h"
#include "formats/formats.h"
#include "formats/raw_format.h"

using kiv::test::Bytes;

namespace {

// A mono raw reader of 10 frames, frame i holding (i + 1) × 65536.
std::unique_ptr<kiv::audio::RawReader> ten_frames()
{
    Bytes b;
    for (uint32_t i = 0; i < 10; ++i)
        kiv::test::put_be(b, (i + 1) << 16, 4);
    return kiv::test::raw_reader(b, 10);
}

struct ReadChannels {
    explicit ReadChannels(int n, int frames, int fill = 0x5555) : data(n, std::vector<int>(frames, fill))
    {
        for (auto& c : data)
            ptrs.push_back(c.data());
    }
    std::vector<std::vector<int>> data;
    std::vector<int*> ptrs;
};

}  // namespace

TEST(AudioReadSome, NegativeStartGivesLeadingSilence)
{
    auto r = ten_frames();
    ReadChannels out(1, 10);
    juce::int64 read = -1;
    ASSERT_TRUE(r->readSomeIfNotAll(out.ptrs.data(), 1, -4, 10, &read, true));
    const std::vector<int> want = {0, 0, 0, 0, 1 << 16, 2 << 16, 3 << 16, 4 << 16, 5 << 16, 6 << 16};
    EXPECT_EQ(out.data[0], want);
    EXPECT_EQ(read, 6);
    // All of it before the file: silence, and the frames-read value is left alone.
    read = 77;
    ASSERT_TRUE(r->readSomeIfNotAll(out.ptrs.data(), 1, -20, 10, &read, true));
    EXPECT_EQ(out.data[0], std::vector<int>(10, 0));
    EXPECT_EQ(read, 77);
}

TEST(AudioReadSome, MissingChannelsAreCopiedOrZeroed)
{
    auto r = ten_frames();
    for (bool fill : {true, false}) {
        SCOPED_TRACE(fill);
        ReadChannels out(3, 10);
        juce::int64 read = 0;
        ASSERT_TRUE(r->readSomeIfNotAll(out.ptrs.data(), 3, 0, 10, &read, fill));
        EXPECT_EQ(out.data[0][9], 10 << 16);
        EXPECT_EQ(out.data[1], fill ? out.data[0] : std::vector<int>(10, 0));
        EXPECT_EQ(out.data[2], fill ? out.data[0] : std::vector<int>(10, 0));
    }
    // A null destination channel is skipped.
    ReadChannels out(3, 10);
    out.ptrs[1] = nullptr;
    juce::int64 read = 0;
    ASSERT_TRUE(r->readSomeIfNotAll(out.ptrs.data(), 3, 0, 10, &read, true));
    EXPECT_EQ(out.data[1], std::vector<int>(10, 0x5555));
    EXPECT_EQ(out.data[2], out.data[0]);

    // A stereo file into 4 channels: the file's last channel fills the others.
    Bytes frames;
    for (uint32_t v : {1u, 2u, 3u, 4u})
        kiv::test::put_be(frames, v, 4);
    auto stereo = kiv::test::raw_reader(frames, 2);
    stereo->numChannels = 2;
    ReadChannels four(4, 2);
    ASSERT_TRUE(stereo->readSomeIfNotAll(four.ptrs.data(), 4, 0, 2, &read, true));
    EXPECT_EQ(four.data[0], (std::vector<int>{1, 3}));
    EXPECT_EQ(four.data[2], (std::vector<int>{2, 4}));
    EXPECT_EQ(four.data[3], (std::vector<int>{2, 4}));
}

TEST(AudioReadSome, FloatFormScalesIntegerData)
{
    auto r = ten_frames();
    std::vector<float> a(4, 9.0f), b(4, 9.0f);
    float* dest[] = {a.data(), b.data()};
    juce::int64 read = 0;
    ASSERT_TRUE(r->readSomeIfNotAll(dest, 2, 2, 4, &read, true));
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(a[i], static_cast<float>((i + 3) << 16) / 2147483648.0f);
        EXPECT_EQ(b[i], a[i]);
    }
    // Float data keep their bit patterns.
    Bytes bits;
    for (float v : {0.5f, -3.0f})
        kiv::test::put_be(bits, std::bit_cast<uint32_t>(v), 4);
    auto f = kiv::test::raw_reader(bits, 2);
    f->usesFloatingPointData = true;
    ASSERT_TRUE(f->readSomeIfNotAll(dest, 1, 0, 2, &read, false));
    EXPECT_EQ(a[0], 0.5f);
    EXPECT_EQ(a[1], -3.0f);
}

TEST(AudioRawReader, DefaultsAndReadingPastTheEnd)
{
    // 44100 Hz, mono, 32-bit big-endian integers from byte 0.
    Bytes b;
    for (uint32_t i = 0; i < 50; ++i)
        kiv::test::put_be(b, 0x01020300u + i, 4);
    auto r = kiv::test::raw_reader(b, 50);
    EXPECT_EQ(r->sampleRate, 44100.0);
    EXPECT_EQ(r->numChannels, 1u);
    EXPECT_EQ(r->bitsPerSample, 32u);
    EXPECT_FALSE(r->usesFloatingPointData);
    EXPECT_FALSE(r->littleEndian);
    EXPECT_EQ(r->headerOffset, 0);
    EXPECT_EQ(r->getFormatName(), "Q52 Raw file");
    // 100 frames from 10 before the end, into two channels: 10 frames, then 90 zeros in each.
    ReadChannels out(2, 100);
    juce::int64 read = 0;
    ASSERT_TRUE(r->readSomeIfNotAll(out.ptrs.data(), 2, 40, 100, &read, true));
    for (const auto& ch : out.data) {
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(ch[i], static_cast<int>(0x01020300u + 40 + i));
        EXPECT_EQ(std::vector<int>(ch.begin() + 10, ch.end()), std::vector<int>(90, 0));
    }
}

TEST(AudioRawReader, LayoutsDecodeLeftJustified)
{
    struct Case {
        unsigned bits;
        bool little;
        juce::int64 offset;
        Bytes bytes;  // the first sample, after offset bytes of 0xEE
        int want;
    };
    const Case cases[] = {
        {8, false, 0, {0x80}, std::numeric_limits<int>::min()},
        {8, false, 3, {0x7F}, 0x7F000000},
        {16, false, 0, {0xFF, 0xFE}, static_cast<int>(0xFFFE0000u)},
        {16, true, 10, {0xFE, 0xFF}, static_cast<int>(0xFFFE0000u)},
        {24, false, 0, {0x12, 0x34, 0x56}, 0x12345600},
        {24, true, 1, {0x56, 0x34, 0x12}, 0x12345600},
        {32, true, 0, {0x04, 0x03, 0x02, 0x01}, 0x01020304},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, little " << c.little << ", offset " << c.offset);
        Bytes b(static_cast<size_t>(c.offset), 0xEE);
        b.insert(b.end(), c.bytes.begin(), c.bytes.end());
        auto r = kiv::test::raw_reader(b, 2);  // the second frame is missing from the input
        r->bitsPerSample = c.bits;
        r->littleEndian = c.little;
        r->headerOffset = c.offset;
        int got[2] = {5, 5};
        int* dest[] = {got};
        ASSERT_TRUE(r->readSamples(dest, 1, 0, 0, 2));
        EXPECT_EQ(got[0], c.want);
        EXPECT_EQ(got[1], 0);
    }
}

TEST(AudioRawReader, StereoFramesGoToTheirChannels)
{
    Bytes b;
    for (uint32_t v : {1u, 2u, 3u, 4u})
        kiv::test::put_be(b, v, 2);
    auto r = kiv::test::raw_reader(b, 2);
    r->numChannels = 2;
    r->bitsPerSample = 16;
    ReadChannels out(2, 2);
    ASSERT_TRUE(r->readSamples(out.ptrs.data(), 2, 0, 0, 2));
    EXPECT_EQ(out.data[0], (std::vector<int>{1 << 16, 3 << 16}));
    EXPECT_EQ(out.data[1], (std::vector<int>{2 << 16, 4 << 16}));
}

namespace {

std::unique_ptr<juce::AudioFormatReader> aiff_reader(const Bytes& file)
{
    kiv::audio::AiffFormat aiff;
    return std::unique_ptr<juce::AudioFormatReader>(aiff.createReaderFor(kiv::test::memory_stream(file), true));
}

const kiv::audio::ExtReader& ext_of(const std::unique_ptr<juce::AudioFormatReader>& r)
{
    return dynamic_cast<const kiv::audio::ExtReader&>(*r);
}

template <class T>
T block_at(const void* block, size_t offset)
{
    T v;
    std::memcpy(&v, static_cast<const unsigned char*>(block) + offset, sizeof v);
    return v;
}

}  // namespace

TEST(AudioAiffChunks, InstrumentBlock)
{
    // base 60, detune -10, notes 0-127, velocities 1-127, gain -3, then the two loops.
    const Bytes full = {60, 0xF6, 0, 127, 1, 127, 0xFF, 0xFD, 0, 1, 0, 2, 0, 3, 0, 0, 0, 4, 0x01, 0x05};
    auto r = aiff_reader(kiv::test::aiff_file({{"NAME", {'o', 'd', 'd'}}, {"INST", full}}));
    ASSERT_TRUE(r);
    const void* inst = ext_of(r).getInstrumentData();
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(std::memcmp(inst, "INST", 4), 0);
    EXPECT_EQ(block_at<uint32_t>(inst, 4), 20u);
    EXPECT_EQ(block_at<unsigned char>(inst, 8), 60);
    EXPECT_EQ(block_at<signed char>(inst, 9), -10);
    EXPECT_EQ(block_at<int16_t>(inst, 14), -3);
    EXPECT_EQ(block_at<int16_t>(inst, 16), 1);
    EXPECT_EQ(block_at<int16_t>(inst, 18), 2);
    EXPECT_EQ(block_at<int16_t>(inst, 20), 3);
    EXPECT_EQ(block_at<int16_t>(inst, 26), 0x0105);
    // JUCE's own instrument metadata are still read.
    EXPECT_EQ(r->metadataValues.getValue("MidiUnityNote", ""), "60");
    EXPECT_EQ(r->lengthInSamples, 4);

    // A 12-byte chunk: bytes 20 to 27 of the block are zero.
    auto shortInst = aiff_reader(kiv::test::aiff_file({{"INST", Bytes(full.begin(), full.begin() + 12)}}));
    ASSERT_TRUE(shortInst);
    const auto* block = static_cast<const unsigned char*>(ext_of(shortInst).getInstrumentData());
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block_at<uint32_t>(block, 4), 12u);
    EXPECT_EQ(Bytes(block + 20, block + 28), Bytes(8, 0));
    EXPECT_EQ(block_at<int16_t>(block, 18), 2);
}

TEST(AudioAiffChunks, MarkerBlock)
{
    // Two markers: id 1 at frame 2 named "a", id 7 at frame 70000 named "ab" (padded).
    const Bytes mark = {0, 2, 0, 1, 0, 0, 0, 2, 1, 'a', 0, 7, 0, 1, 0x11, 0x70, 2, 'a', 'b', 0};
    auto r = aiff_reader(kiv::test::aiff_file({{"MARK", mark}}));
    ASSERT_TRUE(r);
    const void* m = ext_of(r).getMarkerData();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(std::memcmp(m, "MARK", 4), 0);
    EXPECT_EQ(block_at<uint32_t>(m, 4), mark.size());
    EXPECT_EQ(block_at<uint16_t>(m, 8), 2);
    EXPECT_EQ(block_at<int16_t>(m, 10), 1);
    EXPECT_EQ(block_at<uint32_t>(m, 12), 2u);
    EXPECT_EQ(block_at<unsigned char>(m, 16), 1);
    EXPECT_EQ(block_at<char>(m, 17), 'a');
    EXPECT_EQ(block_at<int16_t>(m, 18), 7);
    EXPECT_EQ(block_at<uint32_t>(m, 20), 70000u);
    EXPECT_EQ(std::memcmp(static_cast<const char*>(m) + 24, "\x02" "ab", 3), 0);
    EXPECT_EQ(r->metadataValues.getValue("NumCuePoints", ""), "2");

    // No marker chunk: no block, and no instrument block either.
    auto none = aiff_reader(kiv::test::aiff_file({}));
    ASSERT_TRUE(none);
    EXPECT_EQ(ext_of(none).getMarkerData(), nullptr);
    EXPECT_EQ(ext_of(none).getInstrumentData(), nullptr);
}

TEST(AudioAiffChunks, MarkerCountLargerThanTheChunk)
{
    // 500 markers claimed, one and a half present: the walk stays inside the chunk's bytes.
    const Bytes mark = {0x01, 0xF4, 0, 1, 0, 0, 0, 2, 1, 'a', 0, 9, 0, 0};
    const Bytes file = kiv::test::aiff_file({{"MARK", mark}});
    juce::MemoryInputStream in(file.data(), file.size(), false);
    const auto chunks = kiv::audio::scan_aiff_chunks(in);
    ASSERT_EQ(chunks.markers.size(), 8 + mark.size());
    EXPECT_EQ(block_at<uint16_t>(chunks.markers.data(), 8), 500);
    EXPECT_EQ(block_at<uint32_t>(chunks.markers.data(), 12), 2u);
    // The second marker's bytes, too few for a marker, are as in the file.
    EXPECT_EQ(Bytes(chunks.markers.end() - 4, chunks.markers.end()), (Bytes{0, 9, 0, 0}));
}

TEST(AudioWavClm, ChunkTextInTheMetadata)
{
    kiv::audio::WavFormat wav;
    std::unique_ptr<juce::AudioFormatReader> r(wav.createReaderFor(
        kiv::test::memory_stream(kiv::test::wav_file({{"junk", {'x'}}, {"clm ", {'l', 'o', 'o', 'p', 0}}})), true));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->metadataValues.getValue("clm ", "none"), "loop");
    EXPECT_EQ(r->lengthInSamples, 4);
    int got[4] = {};
    int* dest[] = {got};
    ASSERT_TRUE(r->read(dest, 1, 0, 4, false));
    EXPECT_EQ(got[3], 3 << 16);
    std::unique_ptr<juce::AudioFormatReader> plain(
        wav.createReaderFor(kiv::test::memory_stream(kiv::test::wav_file({})), true));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->metadataValues.containsKey("clm "));
}

TEST(AudioAiffChunks, InstrumentChunkPastTheEndIsRefused)
{
    // JUCE's reader would allocate the 4 GB the chunk claims.
    Bytes file = kiv::test::aiff_file({{"INST", Bytes(20, 0)}});
    const auto inst = std::search(file.begin(), file.end(), std::begin("INST"), std::end("INST") - 1);
    ASSERT_NE(inst, file.end());
    std::fill(inst + 4, inst + 8, 0xFF);
    EXPECT_FALSE(aiff_reader(file));
}

TEST(AudioAiffChunks, MarkerCountsTheChunkCannotHoldAreRefused)
{
    // JUCE's reader reads every marker or comment a count claims, past the chunk and the file,
    // for seconds: a count the bytes of its chunk in the file cannot hold refuses the file.
    const Bytes oneMarker = {0, 1, 0, 1, 0, 0, 0, 2, 0, 0};
    const Bytes oneComment = {0, 1, 0, 0, 0, 0, 0, 1, 0, 0};
    Bytes manyMarkers = oneMarker;
    manyMarkers[0] = manyMarkers[1] = 0xFF;
    Bytes manyComments = oneComment;
    manyComments[0] = manyComments[1] = 0xFF;
    struct Case {
        const char* what;
        const char* id;
        Bytes body;
        bool lengthPastTheEnd;
        bool opens;
    };
    const Case cases[] = {
        {"one marker", "MARK", oneMarker, false, true},
        {"one comment", "COMT", oneComment, false, true},
        {"65535 markers", "MARK", manyMarkers, false, false},
        {"65535 comments", "COMT", manyComments, false, false},
        {"a marker chunk claiming more than the file", "MARK", manyMarkers, true, false},
        {"a comment chunk claiming more than the file", "COMT", manyComments, true, false},
        // No count in the chunk: JUCE reads the next chunk's name ("SS") as one.
        {"an empty marker chunk", "MARK", {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = kiv::test::aiff_file({{c.id, c.body}});
        if (c.lengthPastTheEnd) {
            const auto chunk = std::search(file.begin(), file.end(), c.id, c.id + 4);
            ASSERT_NE(chunk, file.end());
            std::fill(chunk + 4, chunk + 8, 0x7F);
        }
        EXPECT_EQ(aiff_reader(file) != nullptr, c.opens);
    }
}

TEST(AudioAiffChunks, FramesJucesReaderCannotStepThroughAreRefused)
{
    // A frame larger than JUCE's 5760-byte block would read for ever; one of no bytes divides by zero.
    struct Case {
        uint32_t channels, bits;
        bool opens;
    };
    const Case cases[] = {{1, 16, true},     {1440, 32, true}, {1, 63504, false},
                          {1441, 32, false}, {1, 4, false},    {0xF901, 0xDE10, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels of " << c.bits << " bits");
        auto r = aiff_reader(kiv::test::aiff_file({}, 4, c.channels, c.bits));
        EXPECT_EQ(r != nullptr, c.opens);
        if (r) {
            std::vector<int> out(4);
            int* dest[] = {out.data()};
            EXPECT_TRUE(r->read(dest, 1, 0, 4, false));
        }
    }
}

TEST(AudioWavChunks, ChunksJucesReaderAllocatesOrWalksPastTheFileAreRefused)
{
    // JUCE's WAV reader allocates these chunks' claimed length (up to 4 GB), and walks a "LIST"
    // of "adtl" to its claimed end, for ever once the stream has ended.
    struct Case {
        const char* id;
        Bytes body;
        bool lengthPastTheEnd;
        bool opens;
    };
    const Bytes adtl = {'a', 'd', 't', 'l', 'l', 'a', 'b', 'l', 6, 0, 0, 0, 1, 0, 0, 0, 'x', 0};
    const Bytes info = {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 2, 0, 0, 0, 'x', 0};
    const Case cases[] = {
        {"inst", Bytes(7, 0), false, true},  {"inst", Bytes(7, 0), true, false}, {"INST", Bytes(7, 0), true, false},
        {"smpl", Bytes(36, 0), true, false}, {"bext", Bytes(8, 0), true, false}, {"cue ", Bytes(4, 0), true, false},
        {"LIST", adtl, false, true},         {"LIST", adtl, true, false},        {"LIST", info, true, true},
        {"clm ", {'a', 0}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.id << "'" << (c.lengthPastTheEnd ? " past the end" : ""));
        Bytes file = kiv::test::wav_file({{c.id, c.body}});
        if (c.lengthPastTheEnd) {
            const auto chunk = std::search(file.begin() + 44, file.end(), c.id, c.id + 4);
            ASSERT_NE(chunk, file.end());
            std::fill(chunk + 4, chunk + 8, 0x7F);
            *(chunk + 4) = 0xF0;  // 0x7F7F7FF0, little-endian
        }
        kiv::audio::WavFormat wav;
        std::unique_ptr<juce::AudioFormatReader> r(wav.createReaderFor(kiv::test::memory_stream(file), true));
        EXPECT_EQ(r != nullptr, c.opens);
    }
}

TEST(AudioAiffChunks, CategoryChunksWhoseTagTestReadsPastTheBodyAreRefused)
{
    // JUCE's reader tests the first three bytes of each tag of a "cate" chunk, after 4 bytes.
    Bytes tags(4, 0);
    for (const char* t : {"Drums", "Loud"}) {
        Bytes field(50, 0);
        std::copy(t, t + std::strlen(t), field.begin());
        tags.insert(tags.end(), field.begin(), field.end());
    }
    struct Case {
        const char* what;
        Bytes body;
        bool opens;
    };
    const Case cases[] = {
        {"two tags", tags, true},
        {"a body of one upper-case letter", {0, 0, 0, 0, 'A'}, false},
        {"a body ending in the start of a tag", {0, 0, 0, 0, 'A', 'b'}, false},
        {"a body ending in a lower-case letter", {0, 0, 0, 0, 'a', 'b'}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = aiff_reader(kiv::test::aiff_file({{"cate", c.body}}));
        EXPECT_EQ(r != nullptr, c.opens);
        if (r && c.body == tags)
            EXPECT_EQ(r->metadataValues.getValue(juce::AiffAudioFormat::appleTag, ""), "Drums;Loud");
    }
}
