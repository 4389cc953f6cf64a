// The binary file form of binbufs: the exact bytes written, reading them back, the records
// and files that are refused, saves that never damage other files, the text form on disk,
// fast loading and table data.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "files/path_seam.h"
#include "kernel/files/test_files_support.h"
#include "kernel/symbols/test_binbuf_support.h"
#include "kiv/sysmem.h"
#include "kiv/toolfile.h"
#include "binbuf/binbuf_binary.h"

namespace {

using kiv::test::atoms_of;
using kiv::test::describe;
using kiv::test::F;
using kiv::test::L;
using kiv::test::read_file;
using kiv::test::S;
using kiv::test::T;
using kiv::test::write_file;
using kiv::test::Y;
using ::testing::ElementsAre;

// The length is given because the header holds NUL bytes: built from the text alone, the string
// would stop after its first byte. Byte 0 is the version, which other tests replace with 1, 3, 4
// or 9.
const std::string header("\x02\x00\x00\x00", 4);

// Bytes from a list of values and texts: {0x70, "foo", 0} is 70 66 6F 6F 00.
struct byte_piece {
    // Keeps the low eight bits as one byte. The constructors are implicit so that a braced list
    // converts by itself, and a literal 0 matches int exactly, so it becomes a NUL byte rather
    // than a null pointer.
    byte_piece(int v) : text(1, static_cast<char>(v)) {}
    // The text is added without its terminating NUL, which is why the records below spell out a 0
    // after a complete name.
    byte_piece(const char* s) : text(s) {}
    std::string text;
};

std::string bytes(std::initializer_list<byte_piece> pieces)
{
    std::string out;
    for (const auto& p : pieces)
        out += p.text;
    return out;
}

class BinbufBinary : public kiv::test::BinbufFixture {
protected:
    // The no-unlock flag lives outside the binbufs and a version 3 load leaves it set, so it is
    // cleared before and after each test. Otherwise one test's load would change what the next one
    // sees.
    void SetUp() override
    {
        BinbufFixture::SetUp();
        kiv::binbufs::nounlock_set(0);
    }
    void TearDown() override
    {
        kiv::binbufs::nounlock_set(0);
        BinbufFixture::TearDown();
    }
    std::string path(const std::string& name) { return folder.file(name); }
    // The write function takes a non-const path, hence the cast. A non-zero binary selects the
    // record form, 0 the text form.
    short save(binbuf* b, const std::string& file, short binary = 1)
    {
        return binbuf_write(b, const_cast<char*>(file.c_str()), 0, binary);
    }
    // Reads the file into a new binbuf; the result code in *result.
    binbuf* load(const std::string& file, short* result, short binary = 1)
    {
        binbuf* b = make({});
        *result = binbuf_read(b, const_cast<char*>(file.c_str()), 0, binary);
        return b;
    }
    // The atoms a binary file of these bytes reads as.
    std::string read_bytes(const std::string& data, short* result)
    {
        // Each call overwrites the same file, and the refusal tests build their expected console
        // line from this name, so the two must change together.
        write_file(path("in.kivb"), data);
        return describe(atoms_of(load(path("in.kivb"), result)));
    }

    kiv::test::TempFolder folder;
};

// One list of atoms and its exact encoding, checked in both directions: the atoms must write these
// bytes, and the bytes must read back as the same atoms.
struct golden_case {
    const char* label;
    std::vector<atom> atoms;
    std::string records;  // the bytes after the header
};

// The seventeen distinct symbols s0 .. s16.
std::vector<atom> seventeen_symbols()
{
    std::vector<atom> out;
    for (int i = 0; i <= 16; ++i)
        out.push_back(S(("s" + std::to_string(i)).c_str()));
    return out;
}

// A symbol's first record carries its index and its name. Indices 0 to 15 fit in the low half of a
// 0x7n tag; s16 has index 16, so it takes the wide form: tag 0x31 (kind 3, one index byte), then
// 0x10, then the name.
std::string seventeen_symbols_records()
{
    std::string out;
    for (int i = 0; i <= 15; ++i)
        out += bytes({0x70 | i, ("s" + std::to_string(i)).c_str(), 0});
    return out + bytes({0x31, 0x10, "s16", 0});
}

class BinbufGolden : public BinbufBinary, public ::testing::WithParamInterface<golden_case> {};

// The load starts from a result of -5, a code no case here expects, so a read that forgets to set
// its result fails the test too.
TEST_P(BinbufGolden, WritesTheseBytesAndReadsThemBack)
{
    const golden_case& c = GetParam();
    binbuf* b = make(c.atoms);
    ASSERT_EQ(save(b, path("out.kivb")), 0);
    EXPECT_EQ(read_file(path("out.kivb")), header + c.records);
    short result = -5;
    binbuf* back = load(path("out.kivb"), &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(describe(atoms_of(back)), describe(c.atoms));
    EXPECT_THAT(core.lines(), ElementsAre());
}

// A tag's high half is the kind and its low half a small value, an index or a byte count. In the
// first case 70 "foo" 00 introduces symbol 0, 53 is the long 3, the second 70 repeats symbol 0
// without its name, and A0 is the semicolon. Longs take the shortest form: 0 to 15 in the tag, 16
// to 255 as one unsigned byte, then two or four signed bytes, low byte first. So 200 is 11 C8, but
// -1 needs 12 FF FF, because 11 FF means 255.
INSTANTIATE_TEST_SUITE_P(
    Cases, BinbufGolden,
    ::testing::Values(
        golden_case{"SymbolsAreNamedOnce", {S("foo"), L(3), S("foo"), T(atomtype_semicolon)},
                    bytes({0x70, "foo", 0, 0x53, 0x70, 0xA0})},
        golden_case{"TwoByteLong", {L(300)}, bytes({0x12, 0x2C, 0x01})},
        golden_case{"MinusOne", {L(-1)}, bytes({0x12, 0xFF, 0xFF})},
        golden_case{"FourByteLong", {L(100000)}, bytes({0x14, 0xA0, 0x86, 0x01, 0x00})},
        golden_case{"OneByteLongIsUnsigned", {L(200)}, bytes({0x11, 0xC8})},
        golden_case{"NibbleAndByteEdges", {L(0), L(15), L(16), L(255), L(256)},
                    bytes({0x50, 0x5F, 0x11, 0x10, 0x11, 0xFF, 0x12, 0x00, 0x01})},
        golden_case{"ShortEdges", {L(32767), L(32768), L(-32768), L(-32769)},
                    bytes({0x12, 0xFF, 0x7F, 0x14, 0x00, 0x80, 0x00, 0x00, 0x12, 0x00, 0x80, 0x14, 0xFF, 0x7F,
                           0xFF, 0xFF})},
        golden_case{"LongExtremes", {L(INT32_MAX), L(INT32_MIN)},
                    bytes({0x14, 0xFF, 0xFF, 0xFF, 0x7F, 0x14, 0x00, 0x00, 0x00, 0x80})},
        golden_case{"Float", {F(0.5)}, bytes({0x24, 0x00, 0x00, 0x00, 0x3F})},
        golden_case{"Dollar", {T(atomtype_dollar, 1)}, bytes({0xC1})},
        golden_case{"DollarSymbolSharesTheIndexSpace", {S("a"), Y("1-x"), Y("1-x"), S("a")},
                    bytes({0x70, "a", 0, 0x91, "1-x", 0, 0x91, 0x70})},
        golden_case{"Separators", {S("x"), T(atomtype_comma), S("y"), T(atomtype_semicolon)},
                    bytes({0x70, "x", 0, 0xB0, 0x71, "y", 0, 0xA0})},
        golden_case{"SeventeenthSymbol", seventeen_symbols(), seventeen_symbols_records()},
        golden_case{"Empty", {}, ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(BinbufBinary, WideIndicesAndLongsTooBigAreWarnedAndCut)
{
    // 300 distinct symbols: the last ones take two-byte indices.
    std::vector<atom> atoms;
    for (int i = 0; i < 300; ++i)
        atoms.push_back(S(("w" + std::to_string(i)).c_str()));
    // Repeating the last symbol makes the file end in a bare index record, with no name after it,
    // so the encoding can be checked from the last three bytes.
    atoms.push_back(S("w299"));
    binbuf* b = make(atoms);
    ASSERT_EQ(save(b, path("wide")), 0);
    const std::string data = read_file(path("wide"));
    // w299 has index 299, which is 0x12B: tag 0x32 (kind 3, two index bytes), then 2B 01, low byte
    // first.
    EXPECT_EQ(data.substr(data.size() - 3), bytes({0x32, 0x2B, 0x01}));
    short result = -5;
    EXPECT_EQ(describe(atoms_of(load(path("wide"), &result))), describe(atoms));

    // A long beyond 32 bits is cut to its low 32 bits before the record size is chosen. 2147483648
    // becomes 00 00 00 80, -2147483649 becomes FF FF FF 7F, and INT64_MAX becomes FFFFFFFF, which
    // is -1 and so fits the two-byte form. The save still returns 0, with one warning for each
    // atom.
    binbuf* big = make({L(2147483648LL), L(-2147483649LL), L(INT64_MAX)});
    ASSERT_EQ(save(big, path("big")), 0);
    EXPECT_EQ(read_file(path("big")), header + bytes({0x14, 0, 0, 0, 0x80, 0x14, 0xFF, 0xFF, 0xFF, 0x7F, 0x12,
                                                      0xFF, 0xFF}));
    const std::string warning = "warning: bf_putatom: atom contains value too big for binbuf!";
    EXPECT_THAT(core.lines(), ElementsAre(warning, warning, warning));
}

// A file's bytes with the result code, atoms and console line that reading them must give. An
// empty line means that nothing may be printed.
struct refusal_case {
    const char* label;
    std::string data;
    // Non-zero only when the header is refused. After a good header, even a bad record gives 0,
    // and the atoms read before it are kept.
    short result;
    std::string atoms;
    std::string line;  // "%s" stands for the file's path
};

class BinbufRefusal : public BinbufBinary, public ::testing::WithParamInterface<refusal_case> {};

TEST_P(BinbufRefusal, BadFilesAndRecordsAreRefused)
{
    const refusal_case& c = GetParam();
    short result = -5;
    EXPECT_EQ(read_bytes(c.data, &result), c.atoms);
    EXPECT_EQ(result, c.result);
    std::string line = c.line;
    if (const auto at = line.find("%s"); at != std::string::npos)
        line.replace(at, 2, path("in.kivb"));
    if (line.empty())
        EXPECT_THAT(core.lines(), ElementsAre());
    else
        EXPECT_THAT(core.lines(), ElementsAre("error: " + line));
}

std::vector<refusal_case> refusal_cases()
{
    // A symbol index is judged by how many symbols are known. With none known, a non-zero index is
    // a bad byte (0x72 is 114) and ends the read. With a and b known, an index past the next free
    // one, such as 5 in 0x75 or 64 in 31 40, reads as symbol 0, and so does the negative index FF
    // FF. A record cut by the end of the file is dropped silently, but a name cut there is kept. A
    // bad long size reads as 0 and takes no data bytes, so the 0x51 after it is still read as 1.
    std::vector<refusal_case> cases = {
        {"VersionFour", bytes({4, 0, 0, 0, 0x51}), -1, "", "%s: bad magic number"},
        {"VersionOne", bytes({1, 0, 0, 0, 0x51}), -1, "", "%s: bad magic number"},
        {"OlderFormat", bytes({0, 0, 0, 1, 0x51, 0x52}), 1, "", "%s: can't read old format files"},
        {"ShortHeader", bytes({2, 0}), 1, "", "%s: error -39 reading file"},
        {"SymbolIndexBeforeAnySymbol", header + bytes({0x51, 0x72, "x", 0, 0x53}), 0, "L1",
         "bad file byte 114"},
        {"WideSymbolIndexBeforeAnySymbol", header + bytes({0x51, 0x31, 0x05}), 0, "L1", "bad file byte 49"},
        {"CutBetweenRecords", header + bytes({0x51, 0x70, "a", 0}), 0, "L1 S[a]", ""},
        {"CutInsideARecord", header + bytes({0x51, 0x12, 0x2C}), 0, "L1", ""},
        {"CutInsideAFloat", header + bytes({0x51, 0x24, 0, 0}), 0, "L1", ""},
        {"NameCutByTheEnd", header + bytes({0x51, 0x70, "ab"}), 0, "L1 S[ab]", ""},
        {"IndexBeyondTheKnownCountsAsZero", header + bytes({0x70, "a", 0, 0x71, "b", 0, 0x75, 0x31, 0x40}), 0,
         "S[a] S[b] S[a] S[a]", ""},
        {"NegativeIndexCountsAsZero", header + bytes({0x70, "a", 0, 0x32, 0xFF, 0xFF}), 0, "S[a] S[a]", ""},
        {"BadLongSize", header + bytes({0x13, 0x51}), 0, "L0 L1", "bf_getlong: data size error 3"},
        {"FloatOfAnotherSize", header + bytes({0x22, 0, 0, 0, 0x3F}), 0, "F0.5", "unknown floating-point size"},
        {"VersionThree", bytes({3, 0, 0, 0, 0x52}), 0, "L2", ""},
    };
    // Kinds that stand for no record. The tag's low half is 3 throughout, so kind 4 gives 0x43 and
    // the message "bad file byte 67". The 0x52 after it must not show up as L2, which proves that
    // reading stops at the bad byte.
    for (const int kind : {0, 4, 6, 8, 14, 15}) {
        const int tag = kind << 4 | 3;
        cases.push_back({"", header + bytes({0x51, tag, 0x52}), 0, "L1", "bad file byte " + std::to_string(tag)});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, BinbufRefusal, ::testing::ValuesIn(refusal_cases()), [](const auto& info) {
    const std::string label = info.param.label;
    // Test names must be unique and not empty, so unlabelled cases are named after their kind. The
    // tag is byte 5, after four header bytes and the 0x51. Without the unsigned cast, a signed
    // char would make kinds 8, 14 and 15 negative and put a minus sign in the name.
    return label.empty() ? "Kind" + std::to_string(static_cast<unsigned char>(info.param.data[5]) >> 4) : label;
});

// The order matters: the version 2 file comes first to show that it leaves the flag at 0, since
// the version 3 load sets it and does not clear it again.
TEST_F(BinbufBinary, VersionThreeSetsTheNoUnlockFlag)
{
    short result = -5;
    read_bytes(header + bytes({0x51}), &result);
    EXPECT_EQ(kiv::binbufs::nounlock_get(), 0);
    read_bytes(bytes({3, 0, 0, 0, 0x51}), &result);
    EXPECT_EQ(kiv::binbufs::nounlock_get(), 1);
}

TEST_F(BinbufBinary, ReadingAMissingFileFails)
{
    short result = 0;
    // The binbuf starts with an atom so that the count of 0 below shows that a failed binary read
    // empties it rather than leaving the old contents.
    binbuf* b = make({L(9)});
    result = binbuf_read(b, const_cast<char*>(path("absent").c_str()), 0, 1);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(binbuf_countatoms(b), 0);
    EXPECT_THAT(core.lines(), ElementsAre("error: " + path("absent") + ": error 2 opening file"));
    core.clear();
    // The same missing file read as text gives its own message, so the console is cleared first to
    // check the two apart.
    EXPECT_NE(binbuf_read(b, const_cast<char*>(path("absent").c_str()), 0, 0), 0);
    EXPECT_THAT(core.lines(), ElementsAre("error: " + path("absent") + ": can't load, error 2"));
}

// The return value tells whether the file could be opened, and the answer comes back through the
// pointer. A file too short for a header, here one byte, still counts as the new format without an
// error.
TEST_F(BinbufBinary, OlderFormatIsToldApart)
{
    const struct {
        std::string data;
        short isnew;
    } cases[] = {{bytes({0, 0, 0, 1}), 0}, {header, 1}, {bytes({2}), 1}};
    for (const auto& c : cases) {
        write_file(path("f"), c.data);
        short isnew = -1;
        EXPECT_EQ(bf_newformat(const_cast<char*>(path("f").c_str()), 0, &isnew), 0);
        EXPECT_EQ(isnew, c.isnew);
    }
    short isnew = -1;
    EXPECT_EQ(bf_newformat(const_cast<char*>(path("absent").c_str()), 0, &isnew), 1);
}

// Saving: what is on disk afterwards, and what is not touched.

TEST_F(BinbufBinary, ASaveGoesThroughANewTemporaryFileAndLeavesOthersAlone)
{
    // Every name the temporary file could take is taken: by files and by links to a file
    // outside the folder.
    kiv::test::TempFolder outside;
    write_file(outside.file("victim"), "victim");
    // Odd numbers become plain files and even ones links to the victim. A save that reused a taken
    // name would spoil a "keep" text, and one that followed a link would overwrite the victim.
    for (int n = 61; n < 400; ++n) {
        const std::string name = path("foo" + std::to_string(n));
        if (n % 2)
            write_file(name, "keep " + std::to_string(n));
        else
            ASSERT_EQ(::symlink(outside.file("victim").c_str(), name.c_str()), 0);
    }
    write_file(path("foo"), "old");
    // Comparing the folder's names before and after shows both that no temporary file stays behind
    // and that none of the existing entries was removed.
    const auto before = folder.names();
    binbuf* b = make({S("x"), L(1)});
    ASSERT_EQ(save(b, path("foo")), 0);
    EXPECT_EQ(read_file(path("foo")), header + bytes({0x70, "x", 0, 0x51}));
    EXPECT_EQ(folder.names(), before);
    for (int n = 61; n < 400; n += 2)
        EXPECT_EQ(read_file(path("foo" + std::to_string(n))), "keep " + std::to_string(n));
    EXPECT_EQ(read_file(outside.file("victim")), "victim");
    EXPECT_THAT(core.lines(), ElementsAre());
}

TEST_F(BinbufBinary, LongNamesAndNewFilesAreWrittenWhole)
{
    // Names of 30 and 200 characters check that the file lands under its full name, and "fresh"
    // one that did not exist. The count of three at the end leaves no room for a leftover
    // temporary file.
    for (const std::string& name : {std::string(30, 'n'), std::string(200, 'm'), std::string("fresh")}) {
        binbuf* b = make({L(7)});
        ASSERT_EQ(save(b, path(name)), 0) << name.size();
        EXPECT_EQ(read_file(path(name)), header + bytes({0x57}));
    }
    EXPECT_EQ(folder.names().size(), 3u);
}

TEST_F(BinbufBinary, ASavedFileKeepsItsPermissions)
{
    write_file(path("mode"), "old");
    // A save writes a new file and puts it in the old one's place, so the old permissions have to
    // be carried over to it.
    ASSERT_EQ(::chmod(path("mode").c_str(), 0640), 0);
    ASSERT_EQ(save(make({L(1)}), path("mode")), 0);
    struct stat st;
    ASSERT_EQ(::stat(path("mode").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

class BinbufFailedSave : public BinbufBinary, public ::testing::WithParamInterface<short> {};

TEST_P(BinbufFailedSave, KeepsTheOldFile)
{
    const short binary = GetParam();
    write_file(path("doc"), "the old contents");
    std::vector<atom> atoms;
    // Two thousand names take far more than the 1000 bytes allowed below in either form, so the
    // write is sure to fail partway.
    for (int i = 0; i < 2000; ++i)
        atoms.push_back(S(("sym" + std::to_string(i)).c_str()));
    binbuf* b = make(atoms);
    short result = 0;
    {
        // The limit lives in its own block so that it covers the save alone and is gone before the
        // checks run.
        kiv::test::FileSizeLimit limit(1000);
        result = save(b, path("doc"), binary);
    }
    EXPECT_EQ(result, 1);
    EXPECT_EQ(read_file(path("doc")), "the old contents");
    EXPECT_THAT(folder.names(), ElementsAre("doc"));
    EXPECT_EQ(kiv::files::last_file_error(), EFBIG);
    // Both forms record EFBIG as the last file error, but the text form's console line shows 1
    // where the binary form's shows the system code.
    const std::string code = binary ? std::to_string(EFBIG) : "1";
    EXPECT_THAT(core.lines(), ElementsAre("error: " + path("doc") + ": error " + code + " writing file"));
}

INSTANTIATE_TEST_SUITE_P(Forms, BinbufFailedSave, ::testing::Values(short{1}, short{0}),
                         [](const auto& info) { return std::string(info.param ? "Binary" : "Text"); });

TEST_F(BinbufBinary, AFileThatCannotBeCreatedIsReported)
{
    binbuf* b = make({L(1)});
    const std::string name = path("no/such/folder");
    EXPECT_EQ(save(b, name), 1);
    EXPECT_EQ(save(b, name, 0), 1);
    // Error 2 is ENOENT, as the folders in the path do not exist. Both forms must report it in the
    // same words.
    const std::string line = "error: " + name + ": error 2 creating file";
    EXPECT_THAT(core.lines(), ElementsAre(line, line));
    // A trailing slash names a folder, so this save must fail too and create nothing, not even a
    // file called "folder".
    EXPECT_EQ(save(b, path("folder/")), 1);
    EXPECT_TRUE(folder.names().empty());
}

TEST_F(BinbufBinary, TheTextFormIsWrittenWithLineFeedsAndReadBack)
{
    binbuf* b = parse("a 1;\nb \"two words\" 2.5, c;");
    ASSERT_EQ(save(b, path("msgs.txt"), 0), 0);
    // A line feed follows each semicolon, the last one included, while a comma stays within its
    // line. Text that does not end in a semicolon gets no line feed, as the "x 1" in the link
    // tests shows.
    EXPECT_EQ(read_file(path("msgs.txt")), "a 1;\nb \"two words\" 2.5, c;\n");
    short result = -5;
    binbuf* back = load(path("msgs.txt"), &result, 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(describe(atoms_of(back)), describe(atoms_of(b)));
}

// Names holding white characters, and the empty name, come back as one symbol, in memory and
// through a text file.
TEST_F(BinbufBinary, NamesWithWhiteCharactersReadBackWhole)
{
    const char* const names[] = {"", "a\tb", "a\nb", "a\vb", "a\fb", "a\rb", "\r", "\n", "a\r\nb", "\tlead",
                                 "trail\r", "two words", "a\r;b"};
    for (const char* name : names) {
        SCOPED_TRACE(::testing::PrintToString(std::string(name)));
        // The atoms after the name are there to catch a bad split: if the name broke in two or
        // vanished, the 1, the semicolon and "next" would shift and the descriptions would differ.
        binbuf* b = make({S(name), L(1), T(atomtype_semicolon), S("next")});
        const std::string expected = describe(atoms_of(b));

        // First the round trip in memory, through a handle that the text is written into; the
        // handle must outlive the parse and is freed right after it.
        t_handle h = sysmem_newhandle(0);
        long size = 0;
        ASSERT_EQ(binbuf_totext(b, h, &size), 0);
        binbuf* in_memory = make({});
        EXPECT_EQ(binbuf_text(in_memory, h, size), 0);
        sysmem_freehandle(h);
        EXPECT_EQ(describe(atoms_of(in_memory)), expected);

        ASSERT_EQ(save(b, path("names.txt"), 0), 0);
        short result = -5;
        binbuf* back = load(path("names.txt"), &result, 0);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(describe(atoms_of(back)), expected);
    }
}

// A NUL byte in a text file neither ends the load nor passes unnoticed.
TEST_F(BinbufBinary, NulBytesInATextFileAreReadPastAndReported)
{
    // The explicit length of 11 keeps the three NULs in the data. The first is at offset 4, after
    // "a 1;", and the other two end the file. A single warning gives that first offset and the
    // total.
    write_file(path("nul.txt"), std::string("a 1;\0b 2;\0\0", 11));
    short result = -5;
    binbuf* b = load(path("nul.txt"), &result, 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(describe(atoms_of(b)), describe(atoms_of(parse("a 1; b 2;"))));
    EXPECT_THAT(core.lines(),
                ElementsAre("warning: " + path("nul.txt") + ": NUL byte at offset 4 read as a space (3 in all)"));
}

// Saving through a symbolic link writes the file it points to; the link stays a link.
struct link_case {
    const char* label;
    // Relative targets are resolved from the folder that holds the link, as symbolic links are, so
    // "sub/target" means a file below the test folder.
    std::vector<std::pair<std::string, std::string>> links;  // name, target
    std::string file;                                          // where the data lands
};

TEST_F(BinbufBinary, SavingThroughALinkKeepsTheLink)
{
    kiv::test::TempFolder outside;
    const link_case cases[] = {
        {"to a file", {{"link", "target"}}, "target"},
        {"to a missing file", {{"link", "absent"}}, "absent"},
        {"through another link", {{"link", "middle"}, {"middle", "sub/target"}}, "sub/target"},
        {"absolute", {{"link", outside.file("far")}}, outside.file("far")},
    };
    ASSERT_EQ(::mkdir(path("sub").c_str(), 0755), 0);
    for (const link_case& c : cases) {
        // Both forms run for each case, and the links and the file are removed after every round
        // so that the next one starts clean.
        for (const short binary : {short{1}, short{0}}) {
            SCOPED_TRACE(std::string(c.label) + (binary ? " binary" : " text"));
            for (const auto& [name, target] : c.links) {
                ::unlink(path(name).c_str());
                ASSERT_EQ(::symlink(target.c_str(), path(name).c_str()), 0);
            }
            const std::string file = c.file[0] == '/' ? c.file : path(c.file);
            write_file(file, "old");
            ::chmod(file.c_str(), 0600);
            ASSERT_EQ(save(make({S("x"), L(1)}), path("link"), binary), 0);
            struct stat st;
            // lstat looks at the link itself, so it shows whether the save replaced the link with
            // a plain file; the stat below follows the path to the data and checks its
            // permissions.
            ASSERT_EQ(::lstat(path("link").c_str(), &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode));
            ASSERT_EQ(::stat(file.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            EXPECT_EQ(read_file(file), binary ? header + bytes({0x70, "x", 0, 0x51}) : std::string("x 1"));
            ::unlink(file.c_str());
            for (const auto& link : c.links)
                ::unlink(path(link.first).c_str());
        }
    }
    // Only the subfolder made above may remain; a temporary file left beside the link or beside
    // its target would show up here or in the outside folder.
    EXPECT_THAT(folder.names(), ElementsAre("sub"));
    EXPECT_THAT(outside.names(), ElementsAre());
    EXPECT_THAT(core.lines(), ElementsAre());
}

// Root's rights over files whatever their permissions, taken from the calling thread while in
// scope (a user without them has nothing to take): the permissions then hold for it too.
class WithoutFileRights {
public:
    // Clears the three capabilities in the effective set alone. They stay in the permitted set,
    // which is what lets the destructor raise them again.
    WithoutFileRights()
    {
        ok_ = syscall(SYS_capget, &header_, saved_) == 0;
        __user_cap_data_struct less[2] = {saved_[0], saved_[1]};
        // CAP_TO_INDEX picks the 32-bit element that holds a capability and CAP_TO_MASK its bit
        // there: CAP_DAC_OVERRIDE is number 1, so element 0 and mask 2.
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            less[CAP_TO_INDEX(cap)].effective &= ~CAP_TO_MASK(cap);
        ok_ = ok_ && syscall(SYS_capset, &header_, less) == 0;
    }
    ~WithoutFileRights() { syscall(SYS_capset, &header_, saved_); }
    // A copy would put the saved rights back a second time, possibly while the other object's
    // scope still needs them gone.
    WithoutFileRights(const WithoutFileRights&) = delete;
    WithoutFileRights& operator=(const WithoutFileRights&) = delete;
    bool ok() const { return ok_; }

private:
    // Version 3 of the interface spreads the capabilities over two data elements, hence the arrays
    // of two. The process id 0 means the calling thread.
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2] = {};
    bool ok_ = false;
};

// A link into a folder that takes no new file: the target, writable, is written in place.
TEST_F(BinbufBinary, SavingThroughALinkIntoAReadOnlyFolderWritesTheTarget)
{
    kiv::test::TempFolder outside;
    const std::string target = outside.file("target");
    for (const short binary : {short{1}, short{0}}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        write_file(target, "old");
        ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
        // Without write permission on the outside folder no temporary file can be made beside the
        // target, though the target itself can still be written.
        ASSERT_EQ(::chmod(outside.path().c_str(), 0555), 0);
        ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
        ::unlink(path("link").c_str());
        ASSERT_EQ(::symlink(target.c_str(), path("link").c_str()), 0);
        binbuf* b = make({S("x"), L(1)});
        short result = -1;
        {
            // The inner block limits the loss of rights to the save, so the checks and the chmod
            // afterwards run with the full rights again.
            const WithoutFileRights plain_user;  // root writes anywhere
            ASSERT_TRUE(plain_user.ok());
            result = save(b, path("link"), binary);
        }
        EXPECT_EQ(result, 0);
        EXPECT_EQ(read_file(target), binary ? header + bytes({0x70, "x", 0, 0x51}) : std::string("x 1"));
        struct stat st;
        ASSERT_EQ(::lstat(path("link").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        // Makes the folder writable again, so that its entries can be removed when the test is
        // over.
        ASSERT_EQ(::chmod(outside.path().c_str(), 0700), 0);
    }
    EXPECT_THAT(outside.names(), ElementsAre("target"));
    EXPECT_THAT(core.lines(), ElementsAre());
}

TEST_F(BinbufBinary, SavingThroughALinkLoopIsReported)
{
    // The link points to itself, so following it never reaches a file and the system gives up with
    // ELOOP.
    ASSERT_EQ(::symlink("loop", path("loop").c_str()), 0);
    EXPECT_EQ(save(make({L(1)}), path("loop")), 1);
    EXPECT_THAT(core.lines(), ElementsAre("error: " + path("loop") + ": error " + std::to_string(ELOOP) +
                                          " creating file"));
}

// Loading and evaluating.

TEST_F(BinbufBinary, FastLoadEvaluatesTheFile)
{
    bind("rcv");
    binbuf* b = make({S("rcv"), S("hello"), L(1), T(atomtype_dollar, 1), T(atomtype_semicolon)});
    ASSERT_EQ(save(b, path("patch")), 0);
    // Entry 0 is not what $1 refers to: $1 takes args[1], the 42, and the count of 2 covers both
    // entries.
    atom args[2] = {L(0), L(42)};
    bf_fastload(const_cast<char*>(path("patch").c_str()), 0, 1, 2, args);
    EXPECT_THAT(messages, ElementsAre("rcv: hello L1 L42"));
    EXPECT_EQ(kiv::binbufs::nounlock_get(), 0);

    // Version 3 marks the load.
    std::string locked = read_file(path("patch"));
    // Changing the first byte turns the saved version 2 file into a version 3 one with the same
    // records. The message is sent as before, but the flag is still 1 after the load.
    locked[0] = 3;
    write_file(path("locked"), locked);
    bf_fastload(const_cast<char*>(path("locked").c_str()), 0, 1, 2, args);
    EXPECT_EQ(kiv::binbufs::nounlock_get(), 1);
    EXPECT_EQ(messages.size(), 2u);
}

TEST_F(BinbufBinary, FastLoadTakesOldNamesAsMacRoman)
{
    bind("rcv");
    // Byte 8E is é in Mac Roman, and the name must arrive as its UTF-8 form, C3 A9. The record is
    // written by hand because the old byte has to reach the file unchanged.
    write_file(path("roman"), header + bytes({0x70, "rcv", 0, 0x71, "caf\x8E", 0, 0xA0}));
    bf_fastload(const_cast<char*>(path("roman").c_str()), 0, 1, 0, nullptr);
    EXPECT_THAT(messages, ElementsAre("rcv: caf\xC3\xA9"));
}

TEST_F(BinbufBinary, FastLoadRefusals)
{
    // Version 9 is refused as in a plain read, but with this function's own wording, and null is
    // returned for it as for a missing file.
    write_file(path("bad"), bytes({9, 0, 0, 0, 0x51}));
    EXPECT_EQ(bf_fastload(const_cast<char*>(path("bad").c_str()), 0, 1, 0, nullptr), nullptr);
    EXPECT_EQ(bf_fastload(const_cast<char*>(path("absent").c_str()), 0, 1, 0, nullptr), nullptr);
    EXPECT_THAT(core.lines(), ElementsAre("error: " + path("bad") + ": can't open, bad header.",
                                          "error: " + path("absent") + ": can't open, error 2"));
}

TEST_F(BinbufBinary, TableDataMakesATableAndSendsNothing)
{
    // Binding a receiver to "table" makes a wrong evaluation visible: if the data were sent as a
    // message, it would be recorded and the empty check below would fail.
    bind("table");
    binbuf* b = make({S("table"), L(1), L(2), L(3)});
    EXPECT_EQ(binbuf_loadeval(b, 0, nullptr, nullptr), nullptr);
    ASSERT_EQ(save(b, path("tab")), 0);
    EXPECT_EQ(bf_fastload(const_cast<char*>(path("tab").c_str()), 0, 1, 0, nullptr), nullptr);
    EXPECT_THAT(messages, ElementsAre());
    EXPECT_THAT(core.lines(), ElementsAre());
}

// Records the no-unlock flag while it receives a message.
struct FlagProbe {
    object header;
    short seen;
};

void* flag_probe_anything(FlagProbe* x, symbol*, t_atom_long, atom*)
{
    x->seen = kiv::binbufs::nounlock_get();
    return nullptr;
}

TEST_F(BinbufBinary, SingleFastEvaluatesDataWithTheFlagSet)
{
    // The class is registered once for the process, however often the test runs, and under a
    // unique name so that it cannot clash with another one.
    static kivclass* const c = [] {
        kivclass* k = class_new(kiv::test::unique_name("flag_probe").c_str(), nullptr, nullptr, sizeof(FlagProbe),
                                nullptr, 0);
        class_addmethod(k, kiv::objects::as_method(&flag_probe_anything), "anything", atomtype_gimme, 0);
        return k;
    }();
    auto* probe = static_cast<FlagProbe*>(object_alloc(c));
    symbol* s = gensym("flagprobe");
    // Evaluation finds the receiver through the symbol's binding, so the first symbol of the data
    // reaches the probe.
    s->binding = probe;
    const std::string data = header + bytes({0x70, "flagprobe", 0, 0x71, "go", 0, 0xA0});
    t_handle h = sysmem_newhandle(static_cast<t_atom_long>(data.size()));
    // A handle points to the pointer to its memory, hence the *h. No NUL is added, so the size
    // passed below is the one thing that tells where the data ends.
    std::copy(data.begin(), data.end(), *h);
    bf_singlefast(h, static_cast<long>(data.size()), 0, nullptr);
    // The header is version 2, so the flag seen by the probe comes from the call itself. It is
    // back to 0 afterwards, unlike after loading a version 3 file.
    EXPECT_EQ(probe->seen, 1);
    EXPECT_EQ(kiv::binbufs::nounlock_get(), 0);
    // The handle is still the caller's, unlocked as it was.
    EXPECT_EQ(sysmem_lockhandle(h, 0), 0);
    sysmem_freehandle(h);
    // The binding is cleared before the probe is freed, or the symbol would keep pointing to freed
    // memory.
    s->binding = nullptr;
    freeobject(probe);
}

}  // namespace
