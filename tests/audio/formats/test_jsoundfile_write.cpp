// "jsoundfile"'s writing: sample conversion with dither and noise shaping, whole-file writes in
// bounded blocks, writers that leave the file alone when they cannot be made, asynchronous
// writes with the loop-recording rewind, and the loop rewrite.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "audio/formats/jsoundfile_fixture.h"
#include "kiv/asyncfile.h"
#include "kiv/fileops.h"
#include "sndfile/sample_convert.h"
#include "support/log_capture.h"

namespace {

using kiv::audio::SampleConversion;

// Converts interleaved samples for an integer writer and hands back one channel. The frame count
// is the sample count divided by the channels, rounded down, so a trailing partial frame would be
// dropped. Each call starts again from the seed in how, which lets two calls with the same input
// be compared or combined.
std::vector<int> converted(const std::vector<float>& samples, int channels, int bits, const SampleConversion& how,
                           int channel = 0)
{
    std::vector<std::vector<int>> out;
    kiv::audio::convert_samples(samples.data(), samples.size() / static_cast<size_t>(channels), channels, bits, false,
                                how, out);
    return out[static_cast<size_t>(channel)];
}

// A writer that only counts the frames of each block.
class BlockCountingWriter : public juce::AudioFormatWriter {
public:
    // Two channels of 32-bit floats make 8 bytes a frame, the size the block counts in the 16 MiB
    // test rest on. The null stream is fine because write() touches neither the stream nor the
    // samples.
    BlockCountingWriter() : juce::AudioFormatWriter(nullptr, "counting", 44100, 2, 32) { usesFloatingPointData = true; }
    bool write(const int**, int num) override
    {
        blocks.push_back(num);
        return true;
    }
    std::vector<int> blocks;
};

// The error of each sample in steps of 16 bits: what a 16-bit writer keeps, less the sample.
std::vector<double> errors16(const std::vector<float>& x, const std::vector<int>& v)
{
    std::vector<double> e;
    // The shift keeps the top 16 of the 32 bits and rounds down, also for negative values. For a
    // sample of 0.5, 1073741824 >> 16 is 16384 and 0.5 * 32768 is 16384, so the error is 0.
    for (size_t i = 0; i < x.size(); ++i)
        e.push_back(static_cast<double>(v[i] >> 16) - static_cast<double>(x[i]) * 32768.0);
    return e;
}

// Power above half the band over power below it, by the sum and difference of neighbours.
double high_over_low(const std::vector<double>& e)
{
    double high = 0, low = 0;
    // Differences of neighbours grow with frequency and sums shrink, and the two weigh equally at
    // half the band. Errors alternating 1, -1 add only to high, and a constant error adds only to
    // low, so white noise comes out near 1. An error of all zeros would give 0 / 0, so the measure
    // needs some noise.
    for (size_t i = 0; i + 1 < e.size(); ++i) {
        high += (e[i] - e[i + 1]) * (e[i] - e[i + 1]);
        low += (e[i] + e[i + 1]) * (e[i] + e[i + 1]);
    }
    return high / low;
}

// Reads in binary so that the comparison is byte for byte. A file that cannot be opened gives an
// empty string rather than a failure.
std::string bytes_of(const std::string& full)
{
    std::ifstream in(full, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(JsoundfileSamples, ConversionRoundsAndClips)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float x;
        t_atom_long quantization;
        int want;
    };
    // The stored range is symmetric, down to -2147483647 and not to the lowest int, and NaN lands
    // at its lower end. 0.5 scales to 1073741823.5, which quantization 0 rounds up and
    // quantization 1 cuts off.
    const Case cases[] = {
        {1.0f, 0, 2147483647},  {-1.0f, 0, -2147483647}, {nan, 0, -2147483647}, {2.0f, 0, 2147483647},
        {-3.0f, 0, -2147483647}, {0.5f, 1, 1073741823},  {0.5f, 0, 1073741824}, {0.0f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " quantization " << c.quantization);
        EXPECT_EQ(converted({c.x}, 1, 16, {0, c.quantization, 0})[0], c.want);
    }
    // A float writer takes the bit patterns.
    std::vector<std::vector<int>> out;
    const float samples[] = {0.25f, -2.0f};
    // Dither, quantization and seed are all set here and must have no effect: for a float writer
    // even the out-of-range -2.0 passes through unclipped.
    kiv::audio::convert_samples(samples, 1, 2, 32, true, {2, 1, 7}, out);
    int bits;
    std::memcpy(&bits, &samples[1], sizeof bits);
    EXPECT_EQ(out[1][0], bits);
}

TEST(JsoundfileSamples, DitherIsCentredBoundedAndShaped)
{
    std::vector<float> x(8192);
    // The signal stays between -0.2 and 0.4, so no clipping adds to the measured error.
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.3f * std::sin(0.001f * static_cast<float>(i)) + 0.1f;
    struct Case {
        t_atom_long dither;
        double bound;  // steps: 1.5 for the plain dither, 2.5 × 1.5 through the shaping filter
        double minTilt, maxTilt;
    };
    // Plain dither should be about as strong in both halves of the band, hence a ratio around 1.
    // Shaping moves the noise upwards, hence a ratio of at least 3, at the price of a larger peak
    // error.
    for (const Case& c : {Case{1, 1.5, 0.8, 1.25}, Case{2, 3.75, 3.0, 8.0}}) {
        SCOPED_TRACE(testing::Message() << "dither " << c.dither);
        const std::vector<double> e = errors16(x, converted(x, 1, 16, {c.dither, 0, 12345}));
        double sum = 0, worst = 0;
        for (double v : e) {
            sum += v;
            worst = std::max(worst, std::abs(v));
        }
        // Without dither, the shift in errors16 alone would leave errors between -1 and 0 that
        // average about -0.5. A mean near 0 therefore also shows that values are centred on the
        // 16-bit step.
        EXPECT_NEAR(sum / static_cast<double>(e.size()), 0.0, 0.05);
        EXPECT_LT(worst, c.bound);
        EXPECT_GT(worst, 0.5);
        const double tilt = high_over_low(e);
        EXPECT_GT(tilt, c.minTilt);
        EXPECT_LT(tilt, c.maxTilt);
    }
    // The same seed gives the same values; the plain conversion has no error to shape.
    EXPECT_EQ(converted(x, 1, 16, {2, 0, 99}), converted(x, 1, 16, {2, 0, 99}));
    // Neighbouring seeds must differ too, otherwise the equality above would also hold for a
    // conversion that ignores its seed.
    EXPECT_NE(converted(x, 1, 16, {2, 0, 99}), converted(x, 1, 16, {2, 0, 100}));
}

TEST(JsoundfileSamples, DitherHistoryRunsOnIntoTheNextChannel)
{
    // Two channels convert as the one channel that holds the first and then the second.
    const size_t n = 64;
    std::vector<float> stereo(2 * n), mono(2 * n);
    for (size_t i = 0; i < n; ++i) {
        // Frame i sits at 2i and 2i + 1 in the interleaved buffer, and at i and n + i in the mono
        // one. For i = 3, stereo[6] and mono[3] hold 0.003, while stereo[7] and mono[67] hold
        // -0.006.
        stereo[2 * i] = mono[i] = 0.001f * static_cast<float>(i);
        stereo[2 * i + 1] = mono[n + i] = -0.002f * static_cast<float>(i);
    }
    for (t_atom_long dither : {1, 2}) {
        SCOPED_TRACE(dither);
        const SampleConversion how{dither, 0, 42};
        const std::vector<int> whole = converted(mono, 1, 16, how);
        std::vector<int> joined = converted(stereo, 2, 16, how, 0);
        // This repeats the whole stereo conversion from the same seed and picks channel 1.
        // Converting channel 1 by itself would start with fresh dither and no longer match the
        // second half of the mono run.
        const std::vector<int> second = converted(stereo, 2, 16, how, 1);
        joined.insert(joined.end(), second.begin(), second.end());
        EXPECT_EQ(joined, whole);
    }
}

TEST(JsoundfileSamples, ANonFiniteSampleSpoilsOnlyItself)
{
    // Through the noise shaping a NaN or an infinity is one clipped value; the samples after it
    // (in its channel and the next) keep their own values.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float x;
        int stored;
    } cases[] = {{nan, -2147483647}, {inf, 2147483647}, {-inf, -2147483647}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        std::vector<float> stereo(2 * 256, 0.25f);
        stereo[20] = c.x;  // frame 10 of channel 0
        std::vector<std::vector<int>> out;
        // Dither 2 feeds errors back into later samples, so a NaN or an infinity that entered that
        // history would spread to everything converted after it.
        kiv::audio::convert_samples(stereo.data(), 256, 2, 16, false, {2, 0, 5}, out);
        EXPECT_EQ(out[0][10], c.stored);
        for (size_t channel = 0; channel < 2; ++channel)
            for (size_t f = channel == 0 ? 11 : 0; f < 256; ++f)
                ASSERT_NEAR(out[channel][f] >> 16, 8192, 8) << "channel " << channel << " frame " << f;
    }
}

TEST(JsoundfileSamples, WholeWritesGoInBlocksOf16MiB)
{
    constexpr uint64_t frames = 10000000;
    auto* samples = static_cast<float*>(std::calloc(frames * 2, sizeof(float)));
    ASSERT_NE(samples, nullptr);
    BlockCountingWriter writer;
    EXPECT_TRUE(kiv::audio::write_sample_blocks(writer, samples, frames, 2, {}));
    std::free(samples);
    // 16 MiB divided by 8 bytes a frame is 2097152 frames. Four such blocks cover 8388608 frames
    // and the last takes the remaining 1611392.
    EXPECT_EQ(writer.blocks, (std::vector<int>{2097152, 2097152, 2097152, 2097152, 1611392}));
    EXPECT_EQ(kiv::audio::whole_write_block_frames(2097152, 32, 2), 2097152u);
    // One frame more than a full block is still capped at the block size.
    EXPECT_EQ(kiv::audio::whole_write_block_frames(2097153, 32, 2), 2097152u);
    EXPECT_EQ(kiv::audio::whole_write_block_frames(10, 24, 100000), 10u);
    // One frame of 5000000 channels at 4 bytes takes 20000000 bytes, more than 16 MiB. The result
    // must still be 1, since blocks of 0 frames would never get through the data.
    EXPECT_EQ(kiv::audio::whole_write_block_frames(10, 32, 5000000), 1u);
}

TEST_F(Jsoundfile, WriteFloatsWritesTheWholeFile)
{
    object_method(x, gensym("format"), fourcc_of("WAVE"));
    object_method(x, gensym("sr"), 48000.0);
    bind("take.wav");
    const float samples[] = {1.0f, -1.0f, 0.5f, 0.0f, -0.25f, 2.0f};
    // The samples are interleaved: three frames of two channels. Channel 0 is 1.0, 0.5, -0.25 and
    // channel 1 is -1.0, 0.0, 2.0, the last of which clips to 32767.
    EXPECT_EQ(call_result(object_method(x, gensym("writefloats"), samples, t_atom_ulong{3}, 2, 16, 0)), 0);
    // A whole-file write closes its own writer, so no finishwriting is needed before the file is
    // read back.
    EXPECT_EQ(ask("writestatus"), 0);
    EXPECT_EQ(samples16("take.wav", 0), (std::vector<int>{32767, 16384, -8192}));
    EXPECT_EQ(samples16("take.wav", 1), (std::vector<int>{-32768, 0, 32767}));
    ASSERT_EQ(open("take.wav"), 0);
    EXPECT_EQ(ask("getsr"), 48000);
    EXPECT_EQ(ask("getbitspersample"), 16);
    // Only the file itself is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}

TEST_F(Jsoundfile, WritersThatCannotBeMadeLeaveTheFileAsItWas)
{
    const std::string full = wav("keep.wav", 1, {0.5f, 0.25f}, 16);
    // Taken before any attempt to write, so that the later comparison covers both failed attempts.
    const std::string before = bytes_of(full);
    kiv::test::LoggerRunning running;
    kiv::test::LogCapture log;
    ASSERT_EQ(open("keep.wav"), 0);
    object_method(x, gensym("format"), fourcc_of("ZZZZ"));
    const float samples[] = {0.0f, 0.0f};
    EXPECT_EQ(call_result(object_method(x, gensym("writefloats"), samples, t_atom_ulong{2}, 1, 16, 0)), -1);
    EXPECT_TRUE(log.contains("jsoundfile_writefloats: bogus format specified"));
    // A format that takes no such depth fails the same way.
    object_method(x, gensym("format"), fourcc_of("WAVE"));
    // The type is valid this time but 12 bits is not a depth the WAV writer offers. The failure
    // comes when the writer is made, before any samples are given.
    EXPECT_EQ(call_result(object_method(x, gensym("preparetowrite"), 1, 12, 0)), -1);
    EXPECT_EQ(ask("writestatus"), 0);
    EXPECT_EQ(bytes_of(full), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
    // Nothing bound: no writer and no message.
    object_method(x, gensym("close"));
    // The message of the earlier failure is still in the capture and would make the check for no
    // message fail.
    log.clear();
    EXPECT_EQ(call_result(object_method(x, gensym("preparetowrite"), 1, 16, 0)), -1);
    EXPECT_FALSE(log.contains("jsoundfile_writefloats: bogus format specified"));
}

TEST_F(Jsoundfile, WriteCallbackRewindsOnlyWritersThatCanLoop)
{
    std::vector<float> first(1000), second(300);
    for (size_t i = 0; i < first.size(); ++i)
        first[i] = static_cast<float>(i) / 32768.0f;
    // The second block starts at -1 and is negative throughout, so no value in it can be mistaken
    // for one of the first block, which starts at 0.
    for (size_t i = 0; i < second.size(); ++i)
        second[i] = -static_cast<float>(i + 1) / 32768.0f;
    const auto request = [&](std::vector<float>& values, int rewind) {
        t_asyncfile_params p{};
        p.buffer = values.data();
        p.count = static_cast<t_ptr_int>(values.size());
        // The request carries two 32-bit integers in user1: the channel count, then the rewind
        // flag. They are copied in as bytes, so their order and width must match what
        // writecallback reads.
        const int32_t words[2] = {1, rewind};
        std::memcpy(&p.user1, words, sizeof words);
        EXPECT_EQ(call_result(object_method(x, gensym("writecallback"), &p)), 0);
        EXPECT_EQ(p.actual, p.count);
        EXPECT_EQ(p.result, 0);
    };
    struct Case {
        const char* name;
        t_fourcc type;
        t_atom_long canLoop;
    };
    // Both types get the same two requests, and only writeformatcanloop tells in advance whether
    // the rewind will be honoured. The raw file comes last, so it is the one still bound for the
    // failure checks at the end of the test.
    for (const Case& c : {Case{"loop.wav", fourcc_of("WAVE"), 1}, Case{"loop.data", fourcc_of("DATA"), 0}}) {
        SCOPED_TRACE(c.name);
        object_method(x, gensym("format"), c.type);
        object_method(x, gensym("sr"), 44100.0);
        bind(c.name);
        ASSERT_EQ(call_result(object_method(x, gensym("preparetowrite"), 1, 16, 0)), 0);
        EXPECT_EQ(ask("writestatus"), 1);
        EXPECT_EQ(ask("writeformatcanloop"), c.canLoop);
        request(first, 0);
        // With the rewind, these 300 frames go to the start of the WAV file. Without it they are
        // appended, which makes 1300 frames.
        request(second, 1);
        // The writer has to be finished before the next pass picks another format and file, and
        // before the samples are read back.
        EXPECT_EQ(call_result(object_method(x, gensym("finishwriting"))), 0);
        EXPECT_EQ(ask("writestatus"), 0);
    }
    // The WAV file keeps its longer length, its start overwritten by the second block.
    const std::vector<int> looped = samples16("loop.wav");
    ASSERT_EQ(looped.size(), 1000u);
    // Frames 0 to 299 hold -1 to -300 from the second block, and from frame 300 on the first
    // block's ramp is untouched.
    EXPECT_EQ(looped[0], -1);
    EXPECT_EQ(looped[299], -300);
    EXPECT_EQ(looped[300], 300);
    EXPECT_EQ(looped[999], 999);
    // The raw file was not rewound: both blocks follow each other.
    EXPECT_EQ(std::filesystem::file_size(folder + "/loop.data"), 1300u * 2u);

    // A write with no writer open fails, and says so.
    kiv::test::LoggerRunning running;
    kiv::test::LogCapture log;
    // Both writers are finished by now, but the name loop.data is still bound, which is why the
    // error message can give it.
    t_asyncfile_params p{};
    p.buffer = first.data();
    p.count = 4;
    const int32_t words[2] = {1, 0};
    std::memcpy(&p.user1, words, sizeof words);
    object_method(x, gensym("writecallback"), &p);
    EXPECT_EQ(p.result, -1);
    EXPECT_TRUE(log.contains("loop.data: error writing file"));
    object_method(x, gensym("resetwriteposition"));
    EXPECT_TRUE(log.contains("jsoundfile: could not reset write position"));
}

TEST_F(Jsoundfile, WriteRawWritesTheRecordsSamples)
{
    float samples[] = {0.5f, -0.5f, 0.25f, 0.0f};
    // The count of 4 is in samples over both channels, not in frames: two stereo frames, 8 bytes
    // as int16.
    t_jsoundfile_rwraw_data d{48000, 2, gensym("int16"), 1, 4, 0, samples};
    EXPECT_EQ(call_result(object_method(x, gensym("writeraw"), folder_path(), "take.raw", &d)), 0);
    EXPECT_EQ(ask("writestatus"), 0);
    // Little-endian 16-bit values: 0.5 is 0x4000, stored as 00 40, -0.5 is 0xC000 and 0.25 is
    // 0x2000.
    const Bytes want = {0x00, 0x40, 0x00, 0xC0, 0x00, 0x20, 0x00, 0x00};
    EXPECT_EQ(bytes_of(folder + "/take.raw"), std::string(want.begin(), want.end()));
    // An unknown sample type is not refused but written as floats.
    d.sampletype = gensym("int12");  // 32-bit float
    d.littleendian = 0;
    EXPECT_EQ(call_result(object_method(x, gensym("writeraw"), folder_path(), "take.raw", &d)), 0);
    // Four floats of 4 bytes. Had the second write been appended to the first, the size would be
    // 24.
    EXPECT_EQ(std::filesystem::file_size(folder + "/take.raw"), 16u);
    // 0.5 as a big-endian float is 3F 00 00 00. The explicit length of 4 is needed because the
    // string would otherwise end at the first zero byte.
    EXPECT_EQ(bytes_of(folder + "/take.raw").substr(0, 4), std::string("\x3F\x00\x00\x00", 4));
    EXPECT_EQ(call_result(object_method(x, gensym("writeraw"), folder_path(), "take.raw", nullptr)), -1);
}

TEST_F(Jsoundfile, RewriteLoopStartsTheFileAtItsLoopPoint)
{
    std::vector<float> ramp(10000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float>(i) / 32768.0f;
    const std::string full = wav("take.wav", 1, ramp, 16);
    // Frames 3000 to 9999 move to the front and frames 0 to 2999 follow them. The old last frame
    // thus lands at 6999 and the old first one at 7000, with the length unchanged.
    EXPECT_EQ(call_result(object_method(x, gensym("rewriteloop"), "take.wav", folder_path(), t_atom_long{3000})), 0);
    const std::vector<int> rotated = samples16("take.wav");
    ASSERT_EQ(rotated.size(), 10000u);
    EXPECT_EQ(rotated.front(), 3000);
    EXPECT_EQ(rotated[6999], 9999);
    EXPECT_EQ(rotated[7000], 0);
    EXPECT_EQ(rotated.back(), 2999);
    EXPECT_EQ(ask("getlength"), 0);  // closed

    // Start frames outside the file leave it as it is.
    const std::string before = bytes_of(full);
    // The valid start frames are 0 to 9999, so 10000, the length itself, is already outside.
    for (t_atom_long start : {t_atom_long{-1}, t_atom_long{10000}, t_atom_long{20000}}) {
        SCOPED_TRACE(start);
        EXPECT_EQ(call_result(object_method(x, gensym("rewriteloop"), "take.wav", folder_path(), start)), -1);
        EXPECT_EQ(bytes_of(full), before);
    }
    EXPECT_EQ(call_result(object_method(x, gensym("rewriteloop"), "none.wav", folder_path(), t_atom_long{0})), -1);
}

TEST_F(Jsoundfile, RewriteLoopOfIntegerSamplesForAFloatWriter)
{
    // 32-bit integer WAV samples: JUCE writes 32-bit WAV files as floats, so they are converted.
    Bytes file, body;
    kiv::test::put_tag(body, "WAVE");
    kiv::test::put_tag(body, "fmt ");
    // The format chunk: its size of 16, integer PCM, one channel, the sample rate, 176400 bytes a
    // second, 4 bytes a frame and 32 bits a sample.
    for (const auto& [v, n] : {std::pair{16u, 4}, {1u, 2}, {1u, 2}, {44100u, 4}, {44100u * 4, 4}, {4u, 2}, {32u, 2}})
        kiv::test::put_le(body, v, n);
    kiv::test::put_tag(body, "data");
    kiv::test::put_le(body, 4 * 8, 4);
    // i << 24 over a full scale of 2^31 is i / 128, which a float holds exactly, so the values can
    // be compared for equality after the conversion.
    for (uint32_t i = 0; i < 8; ++i)
        kiv::test::put_le(body, i << 24, 4);
    kiv::test::put_tag(file, "RIFF");
    // The RIFF size counts everything after itself, starting with the WAVE tag, so the body has to
    // be complete before the header is written.
    kiv::test::put_le(file, static_cast<uint32_t>(body.size()), 4);
    file.insert(file.end(), body.begin(), body.end());
    put("int32.wav", file);
    ASSERT_EQ(open("int32.wav"), 0);
    // Without this the test could pass on a file already read as floats, and no conversion would
    // take place.
    ASSERT_EQ(ask("getisfloatdata"), 0);
    EXPECT_EQ(call_result(object_method(x, gensym("rewriteloop"), "int32.wav", folder_path(), t_atom_long{2})), 0);
    ASSERT_EQ(open("int32.wav"), 0);
    EXPECT_EQ(ask("getisfloatdata"), 1);
    // Starting at frame 2 gives 2 to 7, then 0 and 1. The closing 9.0 is not one of the file's
    // eight samples.
    EXPECT_EQ(readfloats(0, 8, 1), (std::vector<float>{2 / 128.0f, 3 / 128.0f, 4 / 128.0f, 5 / 128.0f, 6 / 128.0f,
                                                       7 / 128.0f, 0.0f, 1 / 128.0f, 9.0f}));
}

TEST_F(Jsoundfile, RewriteLoopMovesTheCopyAcrossFileSystems)
{
    // A folder on another file system than the temporary folder: the rename fails, the copy does it.
    char temp[MAX_PATH_CHARS] = "";
    ASSERT_EQ(path_toabsolutesystempath(path_tempfolder(), "", temp), 0);
    std::string pattern = "/dev/shm/kiv_rewriteloop_XXXXXX";
    struct stat a, b;
    // The order matters: the device numbers are valid only after both stat calls succeed, and
    // mkdtemp comes last so that a skipped test leaves no folder behind. mkdtemp writes the final
    // name into pattern itself.
    if (::stat("/dev/shm", &a) != 0 || ::stat(temp, &b) != 0 || a.st_dev == b.st_dev || !mkdtemp(pattern.data()))
        GTEST_SKIP() << "no second file system";
    std::string other = pattern;
    std::vector<float> ramp(100);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float>(i) / 32768.0f;
    // The fixture's helpers work in folder, so swapping it sends both the file and the rewrite to
    // the other file system.
    std::swap(folder, other);
    wav("take.wav", 1, ramp, 16);
    EXPECT_EQ(call_result(object_method(x, gensym("rewriteloop"), "take.wav", folder_path(), t_atom_long{40})), 0);
    const std::vector<int> rotated = samples16("take.wav");
    // The removal and the swap back come before the ASSERT, which would leave the test at once on
    // failure, and after the samples have been read.
    std::filesystem::remove_all(folder);
    std::swap(folder, other);
    ASSERT_EQ(rotated.size(), 100u);
    EXPECT_EQ(rotated.front(), 40);
    EXPECT_EQ(rotated.back(), 39);
}

TEST_F(Jsoundfile, WriteCallbackWithFewerChannelsThanTheWriterLeavesTheRestSilent)
{
    // A mono request into a writer of three channels: every writer takes one array per channel.
    struct Case {
        const char* name;
        const char* type;
    };
    for (const Case& c : {Case{"three.flac", "FLAC"}, Case{"three.ogg", "OggS"}, Case{"three.wav", "WAVE"}}) {
        SCOPED_TRACE(c.name);
        char type[5];
        // Copies all five bytes, the closing zero included, so fourcc_of gets the same kind of
        // array as from a four-letter literal.
        std::memcpy(type, c.type, sizeof type);
        object_method(x, gensym("format"), fourcc_of(type));
        object_method(x, gensym("sr"), 44100.0);
        bind(c.name);
        ASSERT_EQ(call_result(object_method(x, gensym("preparetowrite"), 3, 16, 0)), 0);
        std::vector<float> mono(4096, 0.5f);
        t_asyncfile_params p{};
        p.buffer = mono.data();
        p.count = static_cast<t_ptr_int>(mono.size());
        // One channel in the request against the three given to preparetowrite. The writer still
        // needs arrays for channels 1 and 2, and these must hold silence.
        const int32_t words[2] = {1, 0};
        std::memcpy(&p.user1, words, sizeof words);
        object_method(x, gensym("writecallback"), &p);
        EXPECT_EQ(p.result, 0);
        // The file must be finished before it is opened again for reading.
        object_method(x, gensym("finishwriting"));
        ASSERT_EQ(open(c.name), 0);
        ASSERT_EQ(ask("getchannelcount"), 3);
        // Frame 2000 of the three channels, one after the other.
        std::vector<float> frames(3 * 4096 + 1);
        object_method(x, gensym("readfloats"), frames.data(), t_atom_ulong{0}, t_atom_ulong{4096}, 3);
        // The frames are interleaved, so channel c of frame 2000 is at 3 * 2000 + c. Ogg Vorbis is
        // lossy, so the values are compared with a margin, and far from either end of the file.
        EXPECT_NEAR(frames[3 * 2000], 0.5f, 0.05f);
        EXPECT_NEAR(frames[3 * 2000 + 1], 0.0f, 0.01f);
        EXPECT_NEAR(frames[3 * 2000 + 2], 0.0f, 0.01f);
    }
}
