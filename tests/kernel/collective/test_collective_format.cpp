// The collective file format: bytes written for the directory and its fields, what the reader
// accepts, malformed input refused without reading past the data, and the reader's trace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/collective/collective_test_support.h"
#include "kiv/fileops.h"
#include "kiv/symbol.h"

namespace {

using namespace kiv::test;

// The format is checked from both sides. For the writer, written() makes a collective through the
// library and returns its raw bytes, to be compared with expected fields. For the reader, bytes
// put together by the independent encoder go in through open_memory, so an error shared by writer
// and reader cannot hide. The console lines caught by core show why a collective was refused and
// what the trace prints; take() empties them, so it is also called before a step whose lines are
// to be compared.
class CollectiveFormat : public CollectiveFixture {
protected:
    // A collective made for writing over a new empty file; its entries as given, then the
    // directory written. The file's bytes.
    std::string written(const std::vector<t_xpcentry>& entries)
    {
        // The counter gives each call a file of its own, so a test can call this more than once.
        const std::string name = "w" + std::to_string(counter_++) + ".qvf";
        write_file(folder.file(name), "");
        t_xpcoll* x = xpcoll_newfile(name.c_str(), folder_id, PATH_RW_PERM);
        EXPECT_NE(x, nullptr);
        // An ASSERT cannot be used in a function that returns a value, so the null case is left by
        // hand.
        if (!x)
            return {};
        // A collective being written has volume 0; it has not been given a volume to look files up
        // in.
        EXPECT_EQ(xpcoll_getvol(x), 0);
        for (const t_xpcentry& spec : entries) {
            t_xpcentry* e = xpcoll_newentry(x);
            // The assignment below replaces the whole entry, including the link to its collective
            // that xpcoll_newentry has set, so the link is saved and put back.
            t_xpcoll* owner = e->coll;
            *e = spec;
            e->coll = owner;
            if (!e->reserved)
                e->reserved = gensym("");
        }
        EXPECT_EQ(xpcoll_writedirectory(x), 0);
        // The collective is freed before the file is read, so the returned bytes are those of a
        // finished file.
        xpcoll_free(x);
        return read_file(folder.file(name));
    }
    static t_xpcentry named(const char* name, t_fourcc type)
    {
        // Fields a test does not set stay zero or null, which is why written() fills in a missing
        // reserved symbol.
        t_xpcentry e{};
        xpcentry_setname(&e, name);
        e.type = type;
        return e;
    }
    int counter_ = 0;
};

TEST_F(CollectiveFormat, EmptyCollectiveIsHeaderAndEmptyDirectory)
{
    // The header is the type, its size 16 and an eight-byte offset, also 16, since there is no
    // data. The directory's size of 8 counts its own type and size words, giving 24 bytes in all.
    // The literal is split because the d of "dlst" would otherwise be read as part of the \x10
    // escape.
    const std::string expected("qv@c\0\0\0\x10\0\0\0\0\0\0\0\x10"
                               "dlst\0\0\0\x08",
                               24);
    EXPECT_EQ(written({}), expected);
    // It reads back with no entries.
    t_xpcoll* x = open_memory(expected);
    ASSERT_NE(x, nullptr);
    // The start value -1 shows that the call itself stores the zero.
    long n = -1;
    xpcoll_getentries(x, &n);
    EXPECT_EQ(n, 0);
    xpcoll_free(x);
}

TEST_F(CollectiveFormat, NameFieldsArePaddedToFourBytes)
{
    // A name is stored with a terminating zero and then filled to a multiple of four, and the
    // field size adds 8 for the two header words. "a.txt" takes 6, filled to 8, so 16 (0x10);
    // "abc" takes exactly 4, so 12 (0x0c); "abcd" needs 5 with its zero, so 8 and again 16.
    const struct {
        const char* name;
        std::string field;
    } cases[] = {
        {"a.txt", std::string("fnam\0\0\0\x10" "a.txt\0\0\0", 16)},
        {"abc", std::string("fnam\0\0\0\x0c" "abc\0", 12)},
        {"abcd", std::string("fnam\0\0\0\x10" "abcd\0\0\0\0", 16)},
    };
    for (const auto& c : cases) {
        const std::string bytes = written({named(c.name, fcc("TEXT"))});
        EXPECT_NE(bytes.find(c.field), std::string::npos) << c.name;
    }
}

TEST_F(CollectiveFormat, ResourceFieldsOnlyForResourceEntries)
{
    t_xpcentry text = named("t.txt", fcc("TEXT"));
    t_xpcentry rsrc = named("r", fcc("rsrc"));
    // Both entries get the same resource fields, so the type is all that can decide whether they
    // are written.
    for (t_xpcentry* e : {&text, &rsrc}) {
        e->rsrctype = fcc("PICT");
        e->rsrcid = 128;
        e->rsrcname = gensym("pic");
    }
    const std::string t = written({text});
    for (const char* field : {"rsrc", "rsid", "rnam"})
        EXPECT_EQ(t.find(field), std::string::npos) << field;
    const std::string r = written({rsrc});
    // 128 is 0x80, and a number field is 12 bytes long: two header words and the value.
    EXPECT_NE(r.find(std::string("rsid\0\0\0\x0c\0\0\0\x80", 12)), std::string::npos);
    EXPECT_NE(r.find(std::string("rnam\0\0\0\x0c" "pic\0", 12)), std::string::npos);
}

TEST_F(CollectiveFormat, EveryFieldReadsBackAsWritten)
{
    t_xpcentry e = named("Main.kivpat", fcc("JSON"));
    e.size = 3;
    e.offset = 16;
    e.version = 7;
    e.author = gensym("someone");
    e.creator = fcc("KIV!");
    e.creatorversion = 5;
    e.compression = 0x99;
    e.reserved = gensym("dd");
    e.flags = XPCOLL_FLAG_MAIN | XPCOLL_FLAG_LOWPRIORITY;
    // This is above the largest signed 32-bit number, 2147483647, so a sign mistake would read
    // back as a negative date.
    e.moddate = 3700000000LL;
    std::string bytes = written({e});
    // The writer leaves room for the data it was told about.
    bytes.insert(16, "abc");
    // The three bytes inserted before the directory move it by three, so the low byte of the
    // header's offset grows by the same amount. The entry's own offset stays 16, where the data
    // now begins.
    bytes[15] = char(bytes[15] + 3);
    t_xpcoll* x = open_memory(bytes);
    ASSERT_NE(x, nullptr);
    // Names are found without regard to case, here and in the open below, while the entry keeps
    // the spelling it was written with.
    t_xpcentry* r = xpcoll_getnamedentry(x, "main.kivpat");
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->filename->name, "Main.kivpat");
    EXPECT_EQ(r->type, e.type);
    EXPECT_EQ(r->version, 7);
    EXPECT_EQ(r->author, e.author);
    EXPECT_EQ(r->creator, e.creator);
    EXPECT_EQ(r->creatorversion, 5);
    EXPECT_EQ(r->compression, 0x99);
    EXPECT_EQ(r->reserved, e.reserved);
    EXPECT_EQ(r->flags, e.flags);
    EXPECT_EQ(r->moddate, e.moddate);
    t_filehandle fh = nullptr;
    ASSERT_EQ(xpcoll_openfile("MAIN.KIVPAT", xpcoll_getvol(x), &fh, PATH_READ_PERM), 0);
    EXPECT_EQ(read_handle(fh), "abc");
    sysfile_close(fh);
    xpcoll_free(x);
}

TEST_F(CollectiveFormat, ReaderSkipsUnknownChunksAndMapsOldExternalType)
{
    // The name comes before the type here and after it in the second entry, so fields may come in
    // either order. The unknown field "zzzz" sits before the checksum, which is read correctly
    // only if the unknown field is skipped by its exact size.
    const std::string dire1 = chunk(fcc("dire"), str(fcc("fnam"), "one") + num(fcc("type"), fcc("xcfm")) +
                                                     num(fcc("zzzz"), 1) + num(fcc("cksm"), 42));
    const std::string dire2 = chunk(fcc("dire"), num(fcc("type"), fcc("TEXT")) + str(fcc("fnam"), "two"));
    // The unknown chunk lies between the two entries, so finding the second one proves that it was
    // stepped over.
    const std::string dir = chunk(fcc("dlst"), dire1 + chunk(fcc("junk"), "12345678") + dire2);
    const std::string bytes = "qv@c" + be32(16) + be32(0) + be32(16) + dir;
    t_xpcoll* x = open_memory(bytes);
    ASSERT_NE(x, nullptr);
    long n = 0;
    t_xpcentry** list = xpcoll_getentries(x, &n);
    ASSERT_EQ(n, 2);
    EXPECT_STREQ(list[0]->filename->name, "one");
    // The type "xcfm" in the file is given to callers as "iLaF".
    EXPECT_EQ(list[0]->type, fcc("iLaF"));
    EXPECT_EQ(list[0]->checksum, 42);
    EXPECT_STREQ(list[1]->filename->name, "two");
    xpcoll_free(x);
}

TEST_F(CollectiveFormat, MalformedInputFailsCleanly)
{
    const std::string good_entry = chunk(fcc("dire"), num(fcc("type"), fcc("TEXT")) + str(fcc("fnam"), "a"));
    // Gives a correct header whose offset points right behind it, so that a failure comes from the
    // directory passed in.
    auto with_dir = [](const std::string& dir) { return "qv@c" + be32(16) + be32(0) + be32(16) + dir; };
    // Each row breaks one rule. The offset past the end has all its high bits set and would be -16
    // as a signed number, so a signed comparison or an addition that wraps would let it through.
    // An entry of size 0 would keep a reader that steps by size in the same place for ever. The
    // row at index 8 is used again below the loop, so inserting a row above it changes what is
    // tested there.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"short header", "qv@c" + be32(16) + be32(0)},
        {"header size below 8", "qv@c" + be32(4) + be32(0) + be32(16)},
        {"directory offset at the end", "qv@c" + be32(16) + be32(0) + be32(16)},
        {"directory offset past the end", "qv@c" + be32(16) + be32(0xFFFFFFFF) + be32(0xFFFFFFF0) + "dlst" + be32(8)},
        {"directory not dlst", with_dir(chunk(fcc("dlsx"), ""))},
        {"directory size below 8", with_dir("dlst" + be32(3))},
        {"huge directory size", with_dir("dlst" + be32(0xFFFFFFF0))},
        {"entry size below 8", with_dir(chunk(fcc("dlst"), "dire" + be32(0) + good_entry))},
        {"entry past its parent", with_dir(chunk(fcc("dlst"), "dire" + be32(400) + "xxxx"))},
        {"field past its entry", with_dir(chunk(fcc("dlst"), chunk(fcc("dire"), "fnam" + be32(64) + "ab")))},
        {"string without terminator",
         with_dir(chunk(fcc("dlst"), chunk(fcc("dire"), chunk(fcc("fnam"), "abcdefgh"))))},
        {"number too short", with_dir(chunk(fcc("dlst"), chunk(fcc("dire"), chunk(fcc("type"), "ab"))))},
        {"trailing bytes in directory", with_dir(chunk(fcc("dlst"), good_entry + "abc"))},
    };
    for (const auto& c : cases) {
        // Lines from the row before are thrown away, so the error found below belongs to this one.
        core.take();
        EXPECT_EQ(open_memory(c.bytes), nullptr) << c.what;
        const auto lines = core.take();
        ASSERT_FALSE(lines.empty()) << c.what;
        // The general error must come last; more specific lines may come before it.
        EXPECT_NE(lines.back().find("mem.qvf: error -1 making directory"), std::string::npos) << c.what;
    }
    // The same checks hold for a collective read from a file.
    EXPECT_EQ(open_file("bad.qvf", cases[8].bytes), nullptr);
}

TEST_F(CollectiveFormat, LongNamesAreCutAt511Bytes)
{
    const std::string name(600, 'n');
    t_xpcoll* x = open_memory(collective_bytes({{name, fcc("TEXT"), "x"}}));
    ASSERT_NE(x, nullptr);
    long n = 0;
    t_xpcentry** list = xpcoll_getentries(x, &n);
    ASSERT_EQ(n, 1);
    // A name that is too long is shortened and its entry kept; the collective is not refused.
    EXPECT_EQ(std::string(list[0]->filename->name), name.substr(0, 511));
    xpcoll_free(x);
}

TEST_F(CollectiveFormat, DebugTraceFollowsTheDirectory)
{
    std::string bytes = collective_bytes({{"a.txt", fcc("TEXT"), "hello", XPCOLL_FLAG_MAIN}});
    xpcoll_setdebug(1);
    // The trace is compared line for line, so whatever was printed earlier has to be cleared
    // first.
    core.take();
    t_xpcoll* x = open_memory(bytes);
    ASSERT_NE(x, nullptr);
    char head[128];
    // The trace prints the collective's address, so the expected line can be built only after
    // opening. The directory starts at 21: 16 bytes of header and the five of "hello".
    std::snprintf(head, sizeof(head), "xpcoll %lx (mem.qvf) reading directory: starts at offset 21",
                  reinterpret_cast<unsigned long>(x));
    char tail[128];
    std::snprintf(tail, sizeof(tail), "---- end of directory for %lx (mem.qvf)", reinterpret_cast<unsigned long>(x));
    // The fields appear in the order in which the encoder put them into the entry.
    const std::vector<std::string> expected = {head,           "--- chunk type dire:", "  filetype: TEXT",
                                               "  filename: a.txt", "  size: 5",       "  offset: 16",
                                               "  item flags: 10", "-------",          tail};
    EXPECT_EQ(core.take(), expected);
    xpcoll_free(x);

    // Failures say what went wrong; without the switch the reader is silent.
    bytes.replace(21, 4, "abcd");
    // The bytes replaced are the directory's type at offset 21, so the reader finds the directory
    // but not the chunk it needs.
    EXPECT_EQ(open_memory(bytes), nullptr);
    const auto lines = core.take();
    // The first line announces the directory and the second gives the reason, so there must be two
    // before the second is looked at.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "the first chunk is abcd, not dlst, bailing");
    xpcoll_setdebug(0);
    x = open_memory(collective_bytes({{"a.txt", fcc("TEXT"), "hello"}}));
    ASSERT_NE(x, nullptr);
    // A collective that reads well prints nothing once the switch is off.
    EXPECT_TRUE(core.take().empty());
    xpcoll_free(x);
}

}  // namespace
