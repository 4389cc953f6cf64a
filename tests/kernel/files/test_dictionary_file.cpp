// Dictionaries written to and read from JSON files by path id.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "files/fileops_internal.h"
#include "kernel/files/path_test_support.h"
#include "kiv/dictionary.h"
#include "kiv/json.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "support/log_capture.h"

namespace {

using kiv::test::folder_id;
using kiv::test::read_file;
using kiv::test::write_file;
namespace fs = std::filesystem;

// Exercises dictionary_write and dictionary_read against real files, each named by a file name
// plus a folder id. The fixture makes a docs folder inside the private root and keeps its id in
// docs_, which the tests pass to both calls, while native() gives the same files' paths for direct
// inspection. Failures are judged by the result code together with the captured log text or the
// files left on disk. A dictionary that a test creates, or gets back from a read, is the test's to
// free.
class DictionaryFile : public kiv::test::PathFixture {
protected:
    void SetUp() override
    {
        // Must run first: it sets root_, from which native() builds the docs path.
        PathFixture::SetUp();
        fs::create_directories(native("docs"));
        // The folder has to exist by now, since folder_id answers 0 for a path that is no folder.
        docs_ = folder_id(native("docs"));
    }
    short docs_ = 0;
};

TEST_F(DictionaryFile, WriteThenReadRoundTrips)
{
    t_dictionary* d = dictionary_new();
    t_dictionary* inner = dictionary_new();
    dictionary_appendlong(d, gensym("a"), 1);
    dictionary_appendfloat(inner, gensym("c"), 2.5);
    // From here d holds inner, so the test frees only d.
    dictionary_appenddictionary(d, gensym("b"), reinterpret_cast<object*>(inner));
    dictionary_appendsym(d, gensym("s"), gensym("x y"));
    // A longer file is cut to the new text.
    write_file(native("docs/d.json"), std::string(4096, ' '));
    ASSERT_EQ(dictionary_write(d, "d.json", docs_), 0);
    EXPECT_EQ(read_file(native("docs/d.json")).back(), '\n');
    // The file held 4096 spaces before the write, so a smaller size shows that no old tail remains
    // behind the JSON.
    EXPECT_LT(read_file(native("docs/d.json")).size(), 4096u);

    t_dictionary* back = nullptr;
    ASSERT_EQ(dictionary_read("d.json", docs_, &back), 0);
    ASSERT_NE(back, nullptr);
    t_atom_long a = 0;
    EXPECT_EQ(dictionary_getlong(back, gensym("a"), &a), 0);
    EXPECT_EQ(a, 1);
    t_dictionary* b = nullptr;
    // b is still owned by back and is not freed separately.
    ASSERT_EQ(dictionary_getdictionary(back, gensym("b"), reinterpret_cast<object**>(&b)), 0);
    double c = 0;
    EXPECT_EQ(dictionary_getfloat(b, gensym("c"), &c), 0);
    EXPECT_EQ(c, 2.5);
    symbol* s = nullptr;
    EXPECT_EQ(dictionary_getsym(back, gensym("s"), &s), 0);
    EXPECT_EQ(s, gensym("x y"));
    freeobject(back);
    freeobject(d);
}

TEST_F(DictionaryFile, ReadFailures)
{
    kiv::test::LogCapture log;
    write_file(native("docs/bad.json"), "{ \"a\" : [1, }");
    write_file(native("docs/array.json"), "[1, 2]");
    // logged tells whether the "dictionary_read error in" line is expected; every case must fail
    // either way.
    struct Case {
        const char* name;
        bool logged;
    };
    // Only malformed JSON is reported in the log. An array that parses but is no dictionary, and a
    // missing file, fail without that line.
    const Case cases[] = {{"bad.json", true}, {"array.json", false}, {"missing.json", false}};
    for (const Case& c : cases) {
        log.clear();
        // Starts as a non-null dummy, so the null check below proves that a failed read clears the
        // result itself.
        t_dictionary* d = reinterpret_cast<t_dictionary*>(1);
        EXPECT_NE(dictionary_read(c.name, docs_, &d), 0) << c.name;
        EXPECT_EQ(d, nullptr);
        EXPECT_EQ(log.contains(std::string("dictionary_read error in ") + c.name + ":"), c.logged) << c.name;
    }
    log.clear();
    t_dictionary* d = nullptr;
    dictionary_read("bad.json", docs_, &d);
    EXPECT_TRUE(log.contains("line=1")) << "the parse error's text follows";
    EXPECT_EQ(dictionary_read("bad.json", docs_, nullptr), -1);
}

// A write cut short by a file-size limit keeps the old file whole and fails; a link planted
// under a name the new file may take is never written through.
TEST_F(DictionaryFile, AFailedWriteKeepsTheOldFileAndPlantedLinksAreNotFollowed)
{
    t_dictionary* small = dictionary_new();
    dictionary_appendlong(small, gensym("a"), 1);
    t_dictionary* big = dictionary_new();
    // 8000 characters cannot fit under the 4096-byte limit set below, so this write breaks off
    // partway.
    dictionary_appendsym(big, gensym("text"), gensym(std::string(8000, 'x').c_str()));
    write_file(native("victim"), "victim");
    // Occupies the sibling names for 0 to 19 with links to victim. The write must still succeed
    // and leave victim's text alone.
    for (int n = 0; n < 20; ++n)
        fs::create_symlink(native("victim"), native("docs/" + kiv::files::sibling_name("", "d.json", unsigned(n))));
    ASSERT_EQ(dictionary_write(small, "d.json", docs_), 0);
    const std::string before = read_file(native("docs/d.json"));
    EXPECT_NE(before.find("\"a\""), std::string::npos);
    EXPECT_EQ(read_file(native("victim")), "victim");
    {
        kiv::test::LogCapture log;
        // The limit is confined to this block, so the checks after it run without it.
        kiv::test::FileSizeLimit limit(4096);
        EXPECT_NE(dictionary_write(big, "d.json", docs_), 0);
        EXPECT_TRUE(log.contains("writing d.json"));
    }
    EXPECT_EQ(read_file(native("docs/d.json")), before);
    t_dictionary* back = nullptr;
    ASSERT_EQ(dictionary_read("d.json", docs_, &back), 0);
    freeobject(back);
    // 20 planted links plus d.json make 21 entries; a leftover from the failed write would make
    // 22.
    EXPECT_EQ(std::distance(fs::directory_iterator(native("docs")), fs::directory_iterator()), 21)
        << "no new file left beside it";
    freeobject(small);
    freeobject(big);
}

// A save replaces the file with a new one: that one takes the old file's mode, owner and group
// (the owner only where the user may give it); a new file takes the usual mode.
TEST_F(DictionaryFile, AWriteKeepsTheFilesModeOwnerAndGroup)
{
    t_dictionary* d = dictionary_new();
    dictionary_appendlong(d, gensym("a"), 1);
    const std::string file = native("docs/kept.json");
    ASSERT_EQ(dictionary_write(d, "kept.json", docs_), 0);
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // umask can only be read by setting it, so the old mask is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With a mask of 022, for example, this expects 0644.
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);

    // Only root may give a file to arbitrary ids. Other users keep their own, so the chown below
    // is still allowed and the owner check still holds.
    const bool root = ::geteuid() == 0;
    const uid_t owner = root ? 4321 : ::geteuid();
    const gid_t group = root ? 8765 : ::getegid();
    ASSERT_EQ(::chown(file.c_str(), owner, group), 0);
    // 0640 differs from the 0644 that a new file gets under a mask of 022, so a mode that was not
    // carried over would show.
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    ASSERT_EQ(dictionary_write(d, "kept.json", docs_), 0);
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_gid, group);
    freeobject(d);
}

TEST_F(DictionaryFile, AFailedCreateIsPosted)
{
    kiv::test::LogCapture log;
    t_dictionary* d = dictionary_new();
    // A directory already holds the target name, so the write cannot put its file there.
    fs::create_directories(native("docs/taken.json"));
    EXPECT_NE(dictionary_write(d, "taken.json", docs_), 0);
    EXPECT_TRUE(log.contains("error 21 writing taken.json"));
    // This id lies past the last folder entered in the table, so the write fails for want of a
    // folder, and the message still names the file.
    EXPECT_NE(dictionary_write(d, "x.json", kiv::test::unknown_folder_id()), 0);
    EXPECT_TRUE(log.contains("error -1 writing x.json"));
    freeobject(d);
}

}  // namespace
