// The class "jsoundfile" as the outside audio engine drives it: opening files on disk, in
// memory and headerless ones, reading interleaved floats, the AIFF instrument values and
// markers, the "clm " text, the writable formats, and sndfile_info.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "audio/formats/format_bytes.h"
#include "audio/formats/jsoundfile_fixture.h"
#include "formats/formats.h"
#include "kernel/collective/collective_test_support.h"
#include "kernel/objects/started_kernel_support.h"
#include "kiv/asyncfile.h"
#include "kiv/collective.h"
#include "kiv/fileformat.h"
#include "kiv/fileref.h"
#include "kiv/object.h"
#include "kiv/quittask.h"
#include "kiv/sndfile.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "support/log_capture.h"

using kiv::test::Bytes;

namespace {

// The kernel with the start-up rows of the audio file types.
class JsoundfileStarted : public ::testing::Environment {
public:
    // The kernel comes first, since the symbols, the file type rows and the class are all
    // registered in it. A fatal failure here keeps GoogleTest from running the tests.
    void SetUp() override
    {
        kernel_ = new kiv::test::StartedKernel(KIV_TARGET_RUNTIME_APP | KIV_TARGET_RUNTIME);
        ASSERT_EQ(kernel_->result, 0);
        // Two suffixes may share a type: .aif goes with .aiff, and .raw with .data. Suffixes
        // without a row, such as .kivpat and .unknown, are used below for files of no known type.
        const char* rows[][2] = {{".wav", "WAVE"}, {".aiff", "AIFF"}, {".aif", "AIFF"}, {".flac", "FLAC"},
                                 {".ogg", "OggS"}, {".data", "DATA"}, {".raw", "DATA"}};
        for (const auto& r : rows)
            fileformat_add(gensym(r[0]), gensym(r[1]), 0, nullptr, gensym("audiofile"));
        jsoundfile_initclass();
    }
    void TearDown() override
    {
        // The quit tasks run while the kernel still exists; it is deleted only after them.
        quittask_exec();
        delete kernel_;
    }

private:
    // Made in SetUp and not with the environment, because the environment object is built during
    // static initialisation, before main.
    kiv::test::StartedKernel* kernel_ = nullptr;
};

::testing::Environment* const jsoundfile_started = ::testing::AddGlobalTestEnvironment(new JsoundfileStarted);

}  // namespace

TEST_F(Jsoundfile, ReadfloatsMixesDownAndSpreads)
{
    // Four frames of two channels. Read as one channel, each frame gives the mean and not the sum:
    // (0.5 + 0.25) / 2 = 0.375. The 9.0 at the end of the result is a guard value that shows
    // nothing was written past the request.
    wav("stereo.wav", 2, {0.5f, 0.25f, 1.0f, 0.0f, -1.0f, -1.0f, 0.0f, 0.0f});
    ASSERT_EQ(open("stereo.wav"), 0);
    EXPECT_EQ(ask("getchannelcount"), 2);
    EXPECT_EQ(ask("getlength"), 4);
    EXPECT_EQ(ask("getformat"), fourcc_of("WAVE"));
    EXPECT_EQ(readfloats(0, 4, 1), (std::vector<float>{0.375f, 0.5f, -1.0f, 0.0f, 9.0f}));
    // Channel count 0 writes nothing.
    EXPECT_EQ(readfloats(0, 4, 0), std::vector<float>(5, 9.0f));

    // A mono file read as two channels gives both the same; past the end reads zeros.
    wav("mono.wav", 1, {0.25f, -0.5f});
    ASSERT_EQ(open("mono.wav"), 0);
    // Starts at frame 1 of 2, so one frame is real and the second is past the end. The request is
    // still filled, with zeros.
    EXPECT_EQ(readfloats(1, 2, 2), (std::vector<float>{-0.5f, -0.5f, 0.0f, 0.0f, 9.0f}));

    // The rate: the reader's while one is open, else the object's own, truncated.
    EXPECT_EQ(call_result(object_method(x, gensym("sr"), 48000.75)), 48000);
    EXPECT_EQ(ask("getsr"), 48000);
    object_method(x, gensym("close"));
    EXPECT_EQ(ask("getsr"), 48000);
    EXPECT_EQ(ask("getchannelcount"), 0);
    EXPECT_EQ(call_result(object_method(x, gensym("bitspersample"), t_atom_long{16})), 0);
}

TEST_F(Jsoundfile, WriteableTypesListTheFormatsInOrder)
{
    // The method allocates two parallel arrays, where entry i of one belongs to entry i of the
    // other. The list gives one suffix per type, so .aif and .raw are not in it.
    t_fourcc* types = nullptr;
    symbol** extensions = nullptr;
    long count = 0;
    char flag = 0;
    object_method(x, gensym("getwriteabletypes"), &types, &extensions, &count, &flag);
    ASSERT_EQ(count, 5);
    EXPECT_EQ(flag, 1);
    const std::vector<t_fourcc> wantTypes = {fourcc_of("WAVE"), fourcc_of("AIFF"), fourcc_of("FLAC"), fourcc_of("OggS"), fourcc_of("DATA")};
    const std::vector<std::string> wantExtensions = {".wav", ".aiff", ".flac", ".ogg", ".data"};
    for (long i = 0; i < count; ++i) {
        EXPECT_EQ(types[i], wantTypes[static_cast<size_t>(i)]) << i;
        EXPECT_EQ(extensions[i]->name, wantExtensions[static_cast<size_t>(i)]) << i;
    }
    // The caller frees both arrays, but not the symbols that the second one points to.
    sysmem_freeptr(types);
    sysmem_freeptr(extensions);
}

TEST_F(Jsoundfile, RawFilesOpenAtTheDefaultsOrAsDescribed)
{
    // Sample i is stored as the bytes i, 0, 0, 0, so the value at any byte offset is easy to work
    // out. Frame 8 reads as 8 << 24, which is 8 / 128 of full scale.
    Bytes bytes;
    for (uint32_t i = 0; i < 9; ++i)
        kiv::test::put_be(bytes, i << 24, 4);
    bytes.push_back(0x7F);  // 37 bytes: the odd bytes make no frame
    put("take.raw", bytes);
    ASSERT_EQ(open("take.raw"), 0);
    EXPECT_EQ(ask("getformat"), fourcc_of("DATA"));
    EXPECT_EQ(ask("getsr"), 44100);
    EXPECT_EQ(ask("getchannelcount"), 1);
    EXPECT_EQ(ask("getbitspersample"), 32);
    EXPECT_EQ(ask("getisfloatdata"), 0);
    EXPECT_EQ(ask("getlength"), 9);
    EXPECT_FLOAT_EQ(readfloats(8, 1, 1)[0], 8.0f / 128.0f);

    short path = 0;
    char file[MAX_PATH_CHARS] = "";
    // Splits the full name into the folder's path number and the file name, the form in which
    // openraw takes them.
    ASSERT_EQ(path_frompathname((folder + "/take.raw").c_str(), &path, file), 0);
    struct Case {
        const char* type;
        uint32_t channels;
        uint64_t limit;
        int64_t offset;
        t_atom_long length;  // -1: the open fails
        t_atom_long bits;
    };
    // From byte 10, 27 bytes are left, which is 13 whole int16 samples: a limit of 100 changes
    // nothing, a limit of 5 cuts it to 5, and three channels make 4 frames. A limit of 0 means no
    // limit. An offset of 40 is past the 37 bytes, and the file still opens, with no frames. Zero
    // channels are refused.
    const Case cases[] = {
        {"int16", 1, 100, 10, (37 - 10) / 2, 16}, {"int16", 1, 5, 10, 5, 16},    {"int16", 3, 0, 10, 27 / 2 / 3, 16},
        {"int8", 2, 0, 0, 37 / 2, 8},             {"float32", 1, 0, 40, 0, 32}, {"int24", 0, 0, 0, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " × " << c.channels << " from " << c.offset);
        t_jsoundfile_rwraw_data d{};
        d.samplerate = 48000;
        d.channelcount = c.channels;
        d.sampletype = gensym(c.type);
        d.littleendian = 1;
        d.length = c.limit;
        d.headeroffset = c.offset;
        const t_atom_long opened = call_result(object_method(x, gensym("openraw"), path, file, &d));
        EXPECT_EQ(opened, c.length < 0 ? -1 : 0);
        // After a failed open, length and bits are 0: the file of the case before does not stay
        // open.
        EXPECT_EQ(ask("getlength"), c.length < 0 ? 0 : c.length);
        EXPECT_EQ(ask("getbitspersample"), c.bits);
    }
    // int16 from byte 8, whose bytes are 0x02 0x00: 2 least significant byte first, else 0x200.
    for (char little : {1, 0}) {
        t_jsoundfile_rwraw_data d{44100, 1, gensym("int16"), little, 0, 8, nullptr};
        ASSERT_EQ(call_result(object_method(x, gensym("openraw"), path, file, &d)), 0);
        EXPECT_FLOAT_EQ(readfloats(0, 1, 1)[0], (little ? 2.0f : 512.0f) / 32768.0f);
    }
    EXPECT_EQ(call_result(object_method(x, gensym("openraw"), path, file, nullptr)), -1);
}

TEST_F(Jsoundfile, AiffInstrumentValuesAndMarkers)
{
    // 0xF6 is -10 as a signed byte, and 0xFF 0xFA is -6 as a signed 16-bit value. The sustain loop
    // has mode 1 and the markers 7 and 9; the release loop has mode 2 and zeros.
    const Bytes inst = {60, 0xF6, 10, 100, 1, 127, 0xFF, 0xFA, 0, 1, 0, 7, 0, 9, 0, 2, 0, 0, 0, 0};
    // Marker 7 stands at frame 1 and marker 9 at frame 3. The ids differ from the positions, so
    // mixing up the two would show.
    const Bytes mark = {0, 2, 0, 7, 0, 0, 0, 1, 1, 'a', 0, 9, 0, 0, 0, 3, 2, 'z', 'z', 0};
    put("inst.aiff", kiv::test::aiff_file({{"MARK", mark}, {"INST", inst}}));
    ASSERT_EQ(open("inst.aiff"), 0);
    EXPECT_EQ(ask("getformat"), fourcc_of("AIFF"));
    const std::pair<const char*, t_atom_long> values[] = {
        {"getdetune", -10},           {"getbasepitch", 60},      {"getlowpitch", 10},         {"gethighpitch", 100},
        {"getlowvelocity", 1},        {"gethighvelocity", 127},  {"getgain", -6},             {"getsustainloopmode", 1},
        {"getsustainloopstart", 7},   {"getsustainloopend", 9},  {"getreleaseloopmode", 2},   {"getreleaseloopstart", 0},
    };
    for (const auto& [selector, want] : values)
        EXPECT_EQ(ask(selector), want) << selector;
    // The loop getters return marker ids and not frames. A caller gets the frame by passing the id
    // to searchmarkers: 7 gives 1, 9 gives 3. An unknown id gives 0, which can't be told apart
    // from a marker at frame 0.
    const t_atom_long start = ask("getsustainloopstart");
    EXPECT_EQ(call_result(object_method(x, gensym("searchmarkers"), start)), 1);
    EXPECT_EQ(call_result(object_method(x, gensym("searchmarkers"), ask("getsustainloopend"))), 3);
    EXPECT_EQ(call_result(object_method(x, gensym("searchmarkers"), t_atom_long{4})), 0);

    // No markers: every search gives 0.
    put("plain.aiff", kiv::test::aiff_file({}));
    ASSERT_EQ(open("plain.aiff"), 0);
    EXPECT_EQ(call_result(object_method(x, gensym("searchmarkers"), t_atom_long{7})), 0);
}

TEST_F(Jsoundfile, ClmStringIsANewBlockOrFails)
{
    put("clm.wav", kiv::test::wav_file({{"clm ", {'h', 'i', 0}}}));
    ASSERT_EQ(open("clm.wav"), 0);
    // Starts as a pointer that is not null, so the checks show that the method itself sets it: to
    // a new block on success, which the caller frees, or to null on failure.
    char* text = reinterpret_cast<char*>(1);
    ASSERT_EQ(call_result(object_method(x, gensym("getclmstring"), &text)), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "hi");
    sysmem_freeptr(text);

    put("plain.wav", kiv::test::wav_file({}));
    ASSERT_EQ(open("plain.wav"), 0);
    text = reinterpret_cast<char*>(1);
    EXPECT_EQ(call_result(object_method(x, gensym("getclmstring"), &text)), -1);
    EXPECT_EQ(text, nullptr);
    // With no file open the call fails in the same way as for a file without the chunk.
    object_method(x, gensym("close"));
    EXPECT_EQ(call_result(object_method(x, gensym("getclmstring"), &text)), -1);
}

TEST_F(Jsoundfile, FilesOutsideDiskFoldersAreReadIntoMemory)
{
    // Path 0 takes the full name: the bytes are copied and every format is tried on them.
    const std::string full = wav("copy.wav", 1, {0.5f, 0.25f, 0.125f});
    ASSERT_EQ(call_result(object_method(x, gensym("open"), short{0}, full.c_str(), 0, 0)), 0);
    EXPECT_EQ(ask("getformat"), fourcc_of("WAVE"));
    EXPECT_EQ(readfloats(0, 3, 1), (std::vector<float>{0.5f, 0.25f, 0.125f, 9.0f}));

    // Bytes that no format takes open with the raw defaults.
    const std::string text = put("notes.kivpat", Bytes(12, 'x'));
    ASSERT_EQ(call_result(object_method(x, gensym("open"), short{0}, text.c_str(), 0, 0)), 0);
    EXPECT_EQ(ask("getformat"), fourcc_of("DATA"));
    EXPECT_EQ(ask("getlength"), 3);
    // On disk the formats go by the file's suffix, and none takes this one.
    EXPECT_EQ(open("notes.kivpat"), -1);
    EXPECT_EQ(ask("getlength"), 0);
    EXPECT_EQ(call_result(object_method(x, gensym("open"), short{0}, (folder + "/none.wav").c_str(), 0, 0)), -1);
}

TEST_F(Jsoundfile, ReadCallbackServesTheRequestAndFailuresGoToTheLog)
{
    wav("mono.wav", 1, {0.5f, 0.25f, 0.125f});
    ASSERT_EQ(open("mono.wav"), 0);
    std::vector<float> out(6, 9.0f);
    // Asks for 2 frames from frame 1. The result starts at 5, so the 0 checked below must have
    // been written by the callback.
    t_asyncfile_params p{};
    p.buffer = out.data();
    p.position = 1;
    p.count = 2;
    p.result = 5;
    // user1 carries two 32-bit values, the channel count and then the rewind flag. They are copied
    // in as bytes because the field has another type.
    const int32_t channelsAndRewind[2] = {2, 0};
    std::memcpy(&p.user1, channelsAndRewind, sizeof channelsAndRewind);
    EXPECT_EQ(call_result(object_method(x, gensym("readcallback"), &p)), 0);
    EXPECT_EQ(p.actual, 2);
    EXPECT_EQ(p.result, 0);
    // Two frames of two channels fill four floats, with the mono sample in both channels. The last
    // two floats lie outside the request and keep their 9.0.
    EXPECT_EQ(out, (std::vector<float>{0.25f, 0.25f, 0.125f, 0.125f, 9.0f, 9.0f}));

    // Logging and its capture must be in place before the read that fails. With no file open that
    // read leaves the buffer as it was, so the message is what reports the failure.
    kiv::test::LoggerRunning running;
    kiv::test::LogCapture log;
    object_method(x, gensym("close"));
    EXPECT_EQ(readfloats(0, 2, 1), std::vector<float>(3, 9.0f));
    EXPECT_TRUE(log.contains("jsoundfile fail\n") || log.contains("jsoundfile fail"));
}

TEST_F(Jsoundfile, SndfileInfoFillsTheRecord)
{
    wav("long.wav", 2, std::vector<float>(2 * 44100, 0.0f), 16);
    wav("deep.wav", 1, std::vector<float>(10, 0.0f), 24);
    // 200 characters in all, longer than the name field of the record.
    const std::string longName = std::string(196, 'n') + ".wav";
    wav(longName, 1, {0.0f}, 16);
    short path = 0;
    char file[MAX_PATH_CHARS] = "";
    ASSERT_EQ(path_frompathname((folder + "/long.wav").c_str(), &path, file), 0);

    t_sndfileinfo info;
    // Filled with a pattern, so that fields the call sets to 0 can be told from those it does not
    // touch.
    std::memset(&info, 0x5A, sizeof info);
    ASSERT_EQ(sndfile_info("long.wav", path, 0, &info), 0);
    EXPECT_EQ(info.samplerate, 44100);
    // Sizes are in bytes: 16 bits make 2, two channels make a frame of 4, and 44100 frames make
    // 176400.
    EXPECT_EQ(info.samplesize, 2);
    EXPECT_EQ(info.framesize, 4);
    EXPECT_EQ(info.datasize, 176400);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.length, 44100);
    EXPECT_EQ(info.filetype, fourcc_of("WAVE"));
    EXPECT_STREQ(info.name, "long.wav");
    EXPECT_EQ(info.reserved1, 0u);
    EXPECT_EQ(info.reserved2, 0x5A5A5A5Au);  // left alone
    EXPECT_EQ(info.reserved6, 0);

    ASSERT_EQ(sndfile_info("deep.wav", path, 0, &info), 0);
    EXPECT_EQ(info.samplesize, 3);
    EXPECT_EQ(info.framesize, 3);

    ASSERT_EQ(sndfile_info(longName.c_str(), path, 0, &info), 0);
    // The name is cut to 127 characters and still ends in a null, so it can be read as a string.
    EXPECT_EQ(std::string(info.name), longName.substr(0, 127));

    // A file that does not open, or whose type is unknown: the record is untouched.
    put("bad.wav", Bytes(8, 0));
    put("bad.unknown", Bytes(8, 0));
    t_sndfileinfo before;
    std::memset(&before, 0x33, sizeof before);
    info = before;
    EXPECT_EQ(sndfile_info("bad.wav", path, 0, &info), -1);
    EXPECT_NE(sndfile_info("bad.unknown", path, 0, &info), 0);
    EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0);
    EXPECT_EQ(sndfile_writeheader(), -1);
}

TEST_F(Jsoundfile, FlacAndOggVorbisFilesOpenThroughTheSharedFormats)
{
    struct Case {
        const char* name;
        const char* type;
        float tolerance;
    };
    // FLAC is lossless, so only the rounding to 16 bits, about 3e-5, has to fit its tolerance.
    // Vorbis is lossy and needs a much wider one.
    const Case cases[] = {{"take.flac", "FLAC", 1e-4f}, {"take.ogg", "OggS", 0.05f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string full = folder + "/" + c.name;
        std::unique_ptr<juce::AudioFormat> format;
        if (std::string(c.type) == "FLAC")
            format = std::make_unique<juce::FlacAudioFormat>();
        else
            format = std::make_unique<juce::OggVorbisAudioFormat>();
        // JUCE's FileOutputStream adds to the end of a file that already exists, so the folder
        // must not hold one of this name yet. Once the writer is created, it owns the stream.
        auto* out = new juce::FileOutputStream(juce::File(full));
        std::unique_ptr<juce::AudioFormatWriter> w(format->createWriterFor(out, 44100, 1, 16, {}, 0));
        ASSERT_TRUE(w);
        juce::AudioBuffer<float> b(1, 4410);
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample(0, i, 0.5f * std::sin(0.05f * static_cast<float>(i)));
        ASSERT_TRUE(w->writeFromAudioSampleBuffer(b, 0, b.getNumSamples()));
        // The writer must be gone before the open, so that the encoder has finished and the file
        // is complete on disk.
        w.reset();
        ASSERT_EQ(open(c.name), 0);
        EXPECT_EQ(ask("getformat"), fourcc_of(c.type == std::string("FLAC") ? "FLAC" : "OggS"));
        EXPECT_EQ(ask("getchannelcount"), 1);
        EXPECT_NEAR(static_cast<double>(ask("getlength")), 4410.0, 2048.0);
        // Frame 100 is 0.5 × sin(5), about -0.48, so silence or a wrong position would fall
        // outside either tolerance.
        const std::vector<float> got = readfloats(100, 1, 1);
        EXPECT_NEAR(got[0], b.getSample(0, 100), c.tolerance);
    }
}

TEST_F(Jsoundfile, FilesOfACollectiveAreReadIntoMemory)
{
    using kiv::test::fcc;
    const Bytes wavBytes = kiv::test::wav_file({});
    const std::vector<kiv::test::EntrySpec> entries = {
        {"in.wav", fcc("WAVE"), std::string(wavBytes.begin(), wavBytes.end())},
        {"notes.txt", fcc("TEXT"), std::string(12, 'x')},
    };
    t_xpcoll* coll = kiv::test::open_memory(kiv::test::collective_bytes(entries), "sounds.qvf");
    ASSERT_NE(coll, nullptr);
    // This extra reference keeps the volume number valid through all the opens below; the test
    // gives it back at the end.
    xpcoll_reference(coll);  // kept open between the files' reads
    // The collective's volume number takes the place of a folder's path number in the open calls.
    const short vol = xpcoll_getvol(coll);
    ASSERT_GT(vol, 0);
    ASSERT_EQ(call_result(object_method(x, gensym("open"), vol, "in.wav", 0, 0)), 0);
    EXPECT_EQ(ask("getformat"), fourcc_of("WAVE"));
    EXPECT_EQ(ask("getlength"), 4);
    // The last of the four default frames, which holds 3 as a 16-bit sample.
    EXPECT_FLOAT_EQ(readfloats(3, 1, 1)[0], 3.0f / 32768.0f);
    // Bytes that no format takes open with the raw defaults.
    ASSERT_EQ(call_result(object_method(x, gensym("open"), vol, "notes.txt", 0, 0)), 0);
    EXPECT_EQ(ask("getformat"), fourcc_of("DATA"));
    EXPECT_EQ(ask("getlength"), 3);
    EXPECT_EQ(call_result(object_method(x, gensym("open"), vol, "missing.wav", 0, 0)), -1);
    object_method(x, gensym("close"));
    // Giving back the test's reference is enough to close the collective, and its number then
    // finds nothing. This also shows that the object kept no reference of its own after reading
    // the files.
    xpcoll_dereference(coll);
    EXPECT_EQ(xpcoll_fromvolid(vol), nullptr);
}
