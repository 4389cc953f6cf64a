// Tool files: buffered reading over files and memory, buffered writing, seeking, moving a
// file into memory, and the class that boxes cannot instantiate.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "files/path_seam.h"
#include "kernel/files/test_files_support.h"
#include "kernel/objects/object_test_support.h"
#include "kiv/class.h"
#include "kiv/sysmem.h"
#include "kiv/toolfile.h"
#include "objects/creation_receiver.h"
#include "support/atoms.h"

namespace {

using kiv::test::read_file;
using kiv::test::write_file;

// The four-character file types 'kivb' and 'TEXT'.
constexpr long type_kivb = 0x6B697662;
constexpr long type_text = 0x54455854;

// 1,500 bytes that differ from their neighbours, so that misplaced reads show.
std::string pattern(size_t n)
{
    // The step of 7 visits all 256 byte values before repeating, and i / 256 shifts each block by
    // one: bytes 0, 256 and 512 are 0, 1 and 2. A read that is off by a whole buffer therefore
    // shows as well as one that is off by a byte.
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return s;
}

class Toolfile : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Tool files go first, because one made from a handle keeps it locked until it is freed;
        // only then may the handles go.
        for (toolfile* t : open_)
            freeobject(t);
        for (t_handle h : handles_)
            sysmem_freehandle(h);
    }
    // A tool file reading the bytes, from a file or from a handle.
    toolfile* reader(const std::string& bytes, bool memory)
    {
        toolfile* t = nullptr;
        if (memory) {
            t_handle h = sysmem_newhandle(static_cast<t_atom_long>(bytes.size()));
            std::copy(bytes.begin(), bytes.end(), *h);
            handles_.push_back(h);
            t = toolfile_fromhandle(h, static_cast<long>(bytes.size()));
        } else {
            write_file(folder.file("in"), bytes);
            // A last argument of 0 opens for reading, while the writing tests pass a file type.
            // The file name is fixed, so a second file reader in the same test rewrites the file
            // under the first one.
            t = toolfile_new(const_cast<char*>(folder.file("in").c_str()), 0, 0);
        }
        EXPECT_NE(t, nullptr);
        open_.push_back(t);
        return t;
    }
    // Frees a tool file before the end of the test.
    void close(toolfile* t)
    {
        // Taking the pointer off the list first keeps TearDown from freeing it a second time.
        std::erase(open_, t);
        freeobject(t);
    }

    kiv::test::TempFolder folder;

private:
    std::vector<toolfile*> open_;
    std::vector<t_handle> handles_;
};

// The parameter is handed to reader() as its memory flag, so each test runs once over a file and
// once over a handle with the same expectations.
class ToolfileSource : public Toolfile, public ::testing::WithParamInterface<bool> {};

TEST_P(ToolfileSource, TheEndStaysUntilASeek)
{
    toolfile* t = reader("ab", GetParam());
    EXPECT_EQ(toolfile_getc(t), 'a');
    EXPECT_EQ(toolfile_getc(t), 'b');
    // Repeated reads at the end must go on returning -1 without moving the position or wrapping
    // round to old buffer contents.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(toolfile_getc(t), -1) << i;
    char buf[4];
    EXPECT_EQ(toolfile_fread(t, buf, 4), 0);
    // A seek clears the end state, so reading resumes at "b", the byte at offset 1.
    toolfile_seek(t, 1);
    EXPECT_EQ(toolfile_getc(t), 'b');
    EXPECT_EQ(toolfile_getc(t), -1);
    toolfile_seek(t, 0);
    EXPECT_EQ(toolfile_getc(t), 'a');
}

TEST_P(ToolfileSource, ReadsCrossBufferBoundariesInOrder)
{
    const std::string bytes = pattern(1500);
    toolfile* t = reader(bytes, GetParam());
    std::string got(700, '\0');
    // A byte comes back as 0 to 255, leaving -1 free to mean the end; hence the cast, as a plain
    // char may be negative.
    EXPECT_EQ(toolfile_getc(t), static_cast<unsigned char>(bytes[0]));
    EXPECT_EQ(toolfile_fread(t, got.data(), 700), 700);
    EXPECT_EQ(got, bytes.substr(1, 700));
    EXPECT_EQ(toolfile_fread(t, got.data(), 700), 700);
    EXPECT_EQ(got, bytes.substr(701, 700));
    // One byte and twice 700 are gone, so 1500 - 1401 = 99 remain. Only that many bytes of the
    // string are new; the rest still holds the previous read.
    EXPECT_EQ(toolfile_fread(t, got.data(), 700), 99);
    EXPECT_EQ(got.substr(0, 99), bytes.substr(1401));
    EXPECT_EQ(toolfile_getc(t), -1);
    EXPECT_EQ(toolfile_length(t), 1500);
    // Seeking far beyond the end of memory data stays at its end.
    toolfile_seek(t, 100000);
    EXPECT_EQ(toolfile_getc(t), -1);
}

INSTANTIATE_TEST_SUITE_P(Sources, ToolfileSource, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Memory" : "File"); });

struct write_case {
    const char* label;
    bool one_call;   // toolfile_fwrite of all bytes, else toolfile_putc for each
    bool with_seek;  // the 513th byte is written out by a seek, else by freeing
};

class ToolfileWrite : public Toolfile, public ::testing::WithParamInterface<write_case> {};

TEST_P(ToolfileWrite, TheLastPartialBufferWaitsForASeekOrTheFree)
{
    // The buffer holds 512 bytes, so 513 fill it once and leave a single byte waiting.
    const std::string bytes = pattern(513);
    const std::string path = folder.file("out");
    toolfile* t = toolfile_new(const_cast<char*>(path.c_str()), 0, type_kivb);
    ASSERT_NE(t, nullptr);
    if (GetParam().one_call) {
        EXPECT_EQ(toolfile_fwrite(t, const_cast<char*>(bytes.data()), 513), 513);
    } else {
        // The cast keeps bytes of 0x80 and above from turning into negative numbers on the way to
        // an int.
        for (char c : bytes)
            EXPECT_EQ(toolfile_putc(t, static_cast<unsigned char>(c)), 0);
    }
    // The full buffer has reached the file while the tool file is still open, and the last byte
    // has not.
    EXPECT_EQ(read_file(path), bytes.substr(0, 512));
    if (GetParam().with_seek) {
        toolfile_seek(t, 513);
        EXPECT_EQ(read_file(path), bytes);
        freeobject(t);
    } else {
        freeobject(t);
    }
    // This check runs after the free in both variants, so a byte that the seek wrote out must not
    // be written again by the free.
    EXPECT_EQ(read_file(path), bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, ToolfileWrite,
                         ::testing::Values(write_case{"PutcThenSeek", false, true},
                                           write_case{"PutcThenFree", false, false},
                                           write_case{"FwriteThenSeek", true, true},
                                           write_case{"FwriteThenFree", true, false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Toolfile, WritingEmptiesAnExistingFileAndNothingIsWrittenForNoBytes)
{
    const std::string path = folder.file("old");
    write_file(path, "old contents");
    toolfile* t = toolfile_new(const_cast<char*>(path.c_str()), 0, type_text);
    ASSERT_NE(t, nullptr);
    // Counts of zero and below return 0 and leave the buffer alone, so "new" still lands at the
    // start of the file. Had the file not been emptied on opening, the tail of the old contents
    // would follow it.
    EXPECT_EQ(toolfile_fwrite(t, const_cast<char*>("x"), 0), 0);
    EXPECT_EQ(toolfile_fwrite(t, const_cast<char*>("x"), -5), 0);
    EXPECT_EQ(toolfile_fwrite(t, const_cast<char*>("new"), 3), 3);
    freeobject(t);
    EXPECT_EQ(read_file(path), "new");
}

TEST_F(Toolfile, AFailedWriteSetsTheErrorField)
{
    const std::string path = folder.file("big");
    const std::string bytes = pattern(1500);
    toolfile* t = toolfile_new(const_cast<char*>(path.c_str()), 0, type_kivb);
    ASSERT_NE(t, nullptr);
    {
        // The limit covers only this block. It is lifted before the tool file is freed, since
        // freeing writes out what is still buffered.
        kiv::test::FileSizeLimit limit(100);
        EXPECT_LT(toolfile_fwrite(t, const_cast<char*>(bytes.data()), 1500), 1500);
        EXPECT_EQ(toolfile_error(t), -1);
        EXPECT_EQ(toolfile_putc(t, 0), 0);  // room in the buffer again
    }
    freeobject(t);
}

TEST_F(Toolfile, VersionsTwoAndThreePassTheCheck)
{
    toolfile* t = reader("", true);
    const struct {
        // A result of 0 means the version is accepted. The value 0x1000002 has a 2 in its low byte
        // and is still refused, so the whole number is compared. The header field takes the
        // version given even when the check refuses it.
        long version;
        short expected;
    } cases[] = {{0, 1}, {1, 1}, {2, 0}, {3, 0}, {4, 1}, {5, 1}, {6, 1}, {-1, 1}, {0x1000002, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(toolfile_check(t, c.version), c.expected) << c.version;
        EXPECT_EQ(t->header, c.version);
    }
}

TEST_F(Toolfile, OpeningFailuresLeaveTheFileError)
{
    const struct {
        const char* label;
        std::string name;
        short path;
    } cases[] = {
        {"missing file", folder.file("absent"), 0},
        {"unknown folder", "absent", 7},
        {"empty name", "", 0},
    };
    for (const auto& c : cases) {
        // Clearing the error before each call makes sure that ENOENT comes from this call and not
        // from the case before.
        kiv::files::set_last_file_error(0);
        EXPECT_EQ(toolfile_new(const_cast<char*>(c.name.c_str()), c.path, 0), nullptr) << c.label;
        EXPECT_EQ(kiv::files::last_file_error(), ENOENT) << c.label;
    }
    // Opening for writing creates the file but not its missing folders, so this fails with the
    // same error as a missing file.
    EXPECT_EQ(toolfile_new(const_cast<char*>(folder.file("no/such/folder").c_str()), 0, type_text), nullptr);
    EXPECT_EQ(kiv::files::last_file_error(), ENOENT);
    EXPECT_EQ(toolfile_new(nullptr, 0, 0), nullptr);
}

TEST_F(Toolfile, BurpMovesTheRestOfTheFileIntoMemory)
{
    const std::string bytes = pattern(1500);
    toolfile* t = reader(bytes, false);
    char head[10];
    ASSERT_EQ(toolfile_fread(t, head, 10), 10);
    toolfile_burp(t);
    EXPECT_EQ(t->file, nullptr);
    ASSERT_NE(t->memory, nullptr);
    // Ten bytes were read before the move, so 1500 - 10 = 1490 go into memory. Offsets count from
    // the start of that block from now on: seeking to 0 below gives the original byte 10.
    EXPECT_EQ(toolfile_length(t), 1490);
    std::string rest(1490, '\0');
    // The count of 2000 is cut to the 1490 bytes there are, which is what lets a string of that
    // size receive them.
    EXPECT_EQ(toolfile_fread(t, rest.data(), 2000), 1490);
    EXPECT_EQ(rest, bytes.substr(10));
    EXPECT_EQ(toolfile_getc(t), -1);
    toolfile_seek(t, 0);
    EXPECT_EQ(toolfile_getc(t), static_cast<unsigned char>(bytes[10]));

    // The whole file, as fast loading takes it; the data freed before the object.
    toolfile* whole = reader(bytes, false);
    // Nothing has been read yet, so the block holds the file from its first byte and offsets stay
    // as they were.
    toolfile_burp(whole);
    toolfile_seek(whole, 0);
    std::string all(1500, '\0');
    EXPECT_EQ(toolfile_fread(whole, all.data(), 1500), 1500);
    EXPECT_EQ(all, bytes);
    toolfile_freedata(whole);
    EXPECT_EQ(whole->memory, nullptr);
    // Without its data the object still answers, reporting the end, and TearDown can free it in
    // the usual way.
    EXPECT_EQ(toolfile_getc(whole), -1);
}

TEST_F(Toolfile, MemoryReadsStopAtTheHandleAndGiveBackItsLockState)
{
    for (const bool locked : {false, true}) {
        t_handle h = sysmem_newhandle(4);
        std::copy_n("wxyz", 4, *h);
        // Start from each lock state in turn, because the tool file has to restore what it found
        // and not simply unlock.
        sysmem_lockhandle(h, locked ? 1 : 0);
        // A size beyond the handle reads the handle only.
        toolfile* t = toolfile_fromhandle(h, 4096);
        ASSERT_NE(t, nullptr);
        char buf[16];
        EXPECT_EQ(toolfile_fread(t, buf, 16), 4);
        EXPECT_EQ(std::string(buf, 4), "wxyz");
        EXPECT_NE(sysmem_lockhandle(h, 1), 0) << "locked while read";
        freeobject(t);
        // The call returns the state left by the free, which must match the one set at the start,
        // and also unlocks the handle before it is freed.
        EXPECT_EQ(sysmem_lockhandle(h, 0) != 0, locked);
        sysmem_freehandle(h);
    }
    EXPECT_EQ(toolfile_fromhandle(nullptr, 4), nullptr);
}

TEST_F(Toolfile, TheBoxClassRefusesToBeMadeFromBoxArguments)
{
    // The class and the creation receiver must both be set up before the lookups below can find
    // them.
    toolfile_initclass();
    ASSERT_EQ(qnew_init(), 0);
    kivclass* c = class_findbyname(gensym("box"), gensym("toolfile"));
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->constructor, nullptr);
    object* maker = kiv::objects::creation_receiver();
    ASSERT_NE(maker, nullptr);
    const std::string victim = folder.file("victim");
    // The lists run from no arguments through a file name alone and a full set of name, path and
    // type to arguments of the wrong kinds. The full set is the telling one: the same values given
    // to toolfile_new would create the file.
    const std::vector<std::vector<atom>> argument_lists = {
        {},
        {kiv::test::S(victim.c_str())},
        {kiv::test::S(victim.c_str()), kiv::test::L(0), kiv::test::L(type_text)},
        {kiv::test::L(12), kiv::test::F(1.5)},
    };
    for (const auto& args : argument_lists) {
        // The call takes a pointer to atoms that it may change, so it gets a copy of the constant
        // list.
        std::vector<atom> copy = args;
        EXPECT_EQ(typedmess_fun(maker, c->constructor, gensym("toolfile"), static_cast<t_atom_long>(copy.size()),
                                copy.data()),
                  nullptr)
            << copy.size() << " arguments";
    }
    // An empty folder shows that no call went as far as opening the named file for writing.
    EXPECT_TRUE(folder.names().empty());
}

}  // namespace
