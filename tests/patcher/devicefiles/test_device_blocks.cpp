// Device blocks: reading the next block (of a tag) and laying the blocks out for writing,
// including files whose lengths lie.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

#include "patcher/devicefiles/device_fixture.h"

namespace kiv::test {
namespace {

// Exercises the tagged blocks that make up a device file in three stages: reading one block from
// raw bytes, building blocks into a handle, and writing a device file from a saved patcher. The
// reading tests go through an in-memory file, so that damaged headers need no file on disk. The
// writing tests compare whole byte strings with ones put together by the fixture's block and
// header helpers, so block order, lengths and terminators are all checked at once. The tags are
// four ASCII letters with the first in the highest byte: "reda" is 72 65 64 61.
constexpr t_fourcc kReda = 0x72656461;
constexpr t_fourcc kAnno = 0x616E6E6F;
constexpr t_fourcc kPtch = 0x70746368;

struct Read {
    t_kiv_err err;
    t_fourcc tag;
    t_uint32 length;
    std::string data;
    bool handle;
};

// The tag works in both directions: the wanted tag goes in, with 0 accepting whichever block comes
// next, and the tag of the block found comes out. The handle is freed here, so callers see only
// copied bytes and whether a handle was given.
Read read_block(const std::string& bytes, t_fourcc wanted)
{
    // The opener gets a writable pointer into this copy, which must stay alive until the file is
    // closed below.
    std::string copy = bytes;
    t_filehandle fh = nullptr;
    EXPECT_EQ(sysfile_openptrsize(copy.data(), copy.size(), 0, &fh), 0);
    // Zeroing everything first lets a refused read be compared with length 0 and no data.
    Read r{};
    r.tag = wanted;
    t_handle h = nullptr;
    r.err = loader_loadaqvd_nextblock_oftype(fh, &r.tag, &r.length, &h);
    r.handle = h != nullptr;
    if (h) {
        // The size comes from the handle and not from a terminator, because block data may itself
        // contain zero bytes.
        r.data.assign(*h, static_cast<size_t>(sysmem_handlesize(h)));
        sysmem_freehandle(h);
    }
    sysfile_close(fh);
    return r;
}

TEST(DeviceBlocks, ReadsTheWantedBlockAndRefusesLengthsBeyondTheFile)
{
    const std::string good = block("reda", "natt") + block("xtra", "skip me") + block("ptch", "{}");
    struct Case {
        const char* what;
        std::string bytes;
        t_fourcc wanted;
        t_kiv_err err;
        t_fourcc tag;
        std::string data;
    };
    // The "short length" literal ends at its zero when it becomes a std::string, leaving the tag
    // and a single length byte. The 0xFFFFFFF0 row guards the skipping: as a signed 32-bit number
    // that length is -16, so a skip that trusted it would step backwards.
    const Case cases[] = {
        {"first block", good, 0, 0, kReda, "natt"},
        {"skips to the tag", good, kPtch, 0, kPtch, "{}"},
        {"tag absent", good, kAnno, -1, 0, ""},
        {"empty file", "", 0, -1, 0, ""},
        {"short tag", "ptc", 0, -1, 0, ""},
        {"short length", "ptch\x02\x00", kPtch, -1, 0, ""},
        {"data shorter than its length", header("ptch", 10) + "abc", kPtch, -1, 0, ""},
        {"huge length of the wanted block", header("ptch", 0xFFFFFFFFu) + "abc", kPtch, -1, 0, ""},
        {"huge length of a skipped block", header("reda", 0xFFFFFFF0u) + block("ptch", "{}"), kPtch, -1, 0, ""},
        {"length past the end of a skipped block", header("reda", 9) + "natt", kPtch, -1, 0, ""},
        {"empty block", block("ptch", ""), kPtch, 0, kPtch, ""},
    };
    for (const Case& c : cases) {
        const Read r = read_block(c.bytes, c.wanted);
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(r.tag, c.tag) << c.what;
        EXPECT_EQ(r.data, c.data) << c.what;
        EXPECT_EQ(r.length, c.data.size()) << c.what;
        // An empty block succeeds with err 0 and still gives no handle, so success must be judged
        // by the error code and not by the handle.
        EXPECT_EQ(r.handle, !c.data.empty()) << c.what;
    }
}

TEST_F(DeviceTest, BlocksAreWrittenInOrderWithTheBrowserTextZeroTerminated)
{
    const std::string patcher = R"({"patcher": {}})";
    t_handle h = aqvd_makeblocks(AQVD_KIND_NOTETRANS, sym("a note"), patcher.data(),
                                 static_cast<t_atom_long>(patcher.size()));
    ASSERT_NE(h, nullptr);
    const std::string bytes(*h, static_cast<size_t>(sysmem_handlesize(h)));
    sysmem_freehandle(h);
    // The annotation is six letters plus its terminator, hence 7 bytes. The patcher text is stored
    // without one.
    EXPECT_EQ(bytes, block("reda", "natt") + block("anno", std::string("a note", 7)) + block("ptch", patcher));

    // An empty annotation leaves out the "anno" block altogether instead of writing one of length
    // zero.
    h = aqvd_makeblocks(AQVD_KIND_AUDIO, sym(""), patcher.data(), static_cast<t_atom_long>(patcher.size()));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(std::string(*h, static_cast<size_t>(sysmem_handlesize(h))),
              block("reda", "aaaa") + block("ptch", patcher));
    sysmem_freehandle(h);
}

TEST_F(DeviceTest, ABlockBeyondThirtyTwoBitsIsRefusedNotCut)
{
    const char byte = 0;
    // The size is 2 to the power 32, one more than a 32-bit length can hold; cut to 32 bits it
    // would become 0. Only one byte lies behind the pointer, so the refusal has to come before any
    // data is copied.
    EXPECT_EQ(aqvd_makeblocks(AQVD_KIND_AUDIO, nullptr, &byte, 0x100000000LL), nullptr);
    EXPECT_TRUE(console.posted("does not fit"));
    EXPECT_EQ(aqvd_makeblocks(AQVD_KIND_AUDIO, nullptr, &byte, -1), nullptr);
}

TEST(DeviceKinds, KindNamesMapToTheirCodesAndOthersAreAudio)
{
    // Names match exactly: "Instrument" with a capital falls back to audio, as do the empty name
    // and the null symbol below.
    const std::pair<const char*, t_fourcc> cases[] = {
        {"audio", AQVD_KIND_AUDIO},
        {"a", AQVD_KIND_AUDIO},
        {"midi", AQVD_KIND_MIDI},
        {"m", AQVD_KIND_MIDI},
        {"instrument", AQVD_KIND_INSTRUMENT},
        {"i", AQVD_KIND_INSTRUMENT},
        {"notealgorithm_generator", AQVD_KIND_NOTEGEN},
        {"notealgorithm_transformation", AQVD_KIND_NOTETRANS},
        {"Instrument", AQVD_KIND_AUDIO},
        {"", AQVD_KIND_AUDIO},
    };
    for (const auto& [name, code] : cases)
        EXPECT_EQ(aqvd_kindcode(gensym(name)), code) << name;
    EXPECT_EQ(aqvd_kindcode(nullptr), static_cast<t_fourcc>(AQVD_KIND_AUDIO));
    EXPECT_EQ(AQVD_KIND_NOTETRANS, 0x6E617474);
}

TEST_F(DeviceTest, MakingADeviceFileRewritesTheSavedPatcherUnderTheDeviceSuffix)
{
    const std::string patcher = R"({"patcher": {"boxes": [], "lines": []}})";
    struct Case {
        const char* kind;
        const char* saved;
        const char* device;
        const char* text;
        std::string expected;
    };
    // The suffix is replaced where there is one and appended where there is none. A null text and
    // an empty text both leave out the annotation, and the unknown kind "whatever" is written as
    // audio.
    const Case cases[] = {
        {"instrument", "synth.kivpat", "synth.aqvd", "soft pad",
         block("reda", "iiii") + block("anno", std::string("soft pad", 9)) + block("ptch", patcher)},
        {"whatever", "fx.json", "fx.aqvd", nullptr, block("reda", "aaaa") + block("ptch", patcher)},
        {"midi", "noext", "noext.aqvd", "", block("reda", "mmmm") + block("ptch", patcher)},
    };
    for (const Case& c : cases) {
        write(c.saved, patcher);
        ASSERT_EQ(aqvd_makefile(sym(c.kind), c.saved, folder, c.text ? sym(c.text) : nullptr), 0) << c.saved;
        EXPECT_EQ(read(c.device), c.expected) << c.saved;
    }
    // A device file already there is replaced whole, not overwritten in part.
    write("long.aqvd", std::string(500, 'x'));
    write("long.kivpat", patcher);
    ASSERT_EQ(aqvd_makefile(sym("a"), "long.kivpat", folder, nullptr), 0);
    // The new content is far shorter than the 500 bytes it replaces, so a file overwritten in
    // place would show trailing x's here.
    EXPECT_EQ(read("long.aqvd"), block("reda", "aaaa") + block("ptch", patcher));
}

// A write that fails part way (here: the file size limit of the process) leaves the device
// file that was there whole, and no temporary file beside it.
TEST_F(DeviceTest, AFailedWriteLeavesTheOldDeviceFileWhole)
{
    const std::string old = block("reda", "iiii") + block("ptch", "{}");
    write("big.aqvd", old);
    write("big.kivpat", R"({"patcher": {"boxes": [], "lines": [], "pad": ")" + std::string(4096, 'p') + "\"}}");
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    // Only the soft limit drops. The hard limit stays, so the process may raise the soft one again
    // afterwards. The 4096 bytes of padding put the new file far above 64.
    small.rlim_cur = 64;
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error that the
    // code under test can handle.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const t_kiv_err err = aqvd_makefile(sym("audio"), "big.kivpat", folder, nullptr);
    // Limit and signal are put back before the checks, so that later file output of the test run
    // is not cut as well.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(err, -1);
    EXPECT_EQ(read("big.aqvd"), old);
    long files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir))
        ++files;
    // The two files are big.aqvd and big.kivpat; a temporary file left behind would make three.
    EXPECT_EQ(files, 2);
}

TEST_F(DeviceTest, AnEmptyOrMissingSavedFileMakesNoDeviceFile)
{
    write("empty.kivpat", "");
    EXPECT_EQ(aqvd_makefile(sym("audio"), "empty.kivpat", folder, nullptr), -1);
    EXPECT_FALSE(exists("empty.aqvd"));
    EXPECT_EQ(aqvd_makefile(sym("audio"), "missing.kivpat", folder, nullptr), -1);
    EXPECT_FALSE(exists("missing.aqvd"));
}

}  // namespace
}  // namespace kiv::test
