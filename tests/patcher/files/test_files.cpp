// A patcher's file identity: type, path, folder, help name and reopening.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "kiv/fileref.h"
#include "kiv/jfiles.h"
#include "kiv/jloading.h"
#include "kiv/path.h"
#include "kiv/pathlist.h"
#include "patcher/support/box_fixture.h"

namespace kiv::test {
namespace {

// Checks what a patcher reports about its file: empty names and a failing reopen before it has
// one, an id that changes on reset, a type derived from the class namespace, and the name used for
// its help. The help test runs in a folder of its own that is made the default path. That default
// is shared state, so the fixture notes the old one and puts it back.
class PatcherFiles : public BoxTest {};

TEST_F(PatcherFiles, UnsavedPatcherHasNoFile)
{
    EXPECT_EQ(jpatcher_getfilepath(p), gensym(""));
    EXPECT_EQ(jpatcher_getpathname(p), gensym(""));
    EXPECT_EQ(jpatcher_openoriginal(p), -1);
    EXPECT_EQ(jpatcher_openoriginal(nullptr), -1);
}

TEST_F(PatcherFiles, ResetGivesANewIdEachTime)
{
    symbol* first = jpatcher_getpatcherid(p);
    jpatcher_initdefaults(p);
    symbol* second = jpatcher_getpatcherid(p);
    EXPECT_NE(first, second);
    EXPECT_EQ(jpatcher_frompatcherid(second), p);
}

TEST_F(PatcherFiles, FileTypeFromTheNamespace)
{
    struct Case {
        const char* ns;
        const char* type;
        t_fourcc code;
    };
    // A code is the four characters of the type with the first in the highest byte: J 0x4A, S
    // 0x53, O 0x4F, N 0x4E give 0x4A534F4E. A namespace without a type gives the empty name and 0.
    const Case cases[] = {
        {"box", "JSON", 0x4A534F4E},
        {"dsp.xyz", "xDSP", 0x78445350},
        {"abc", "", 0},
    };
    for (const Case& c : cases) {
        p->classnamespace = gensym(c.ns);
        EXPECT_EQ(jpatcher_getfiletype(p), gensym(c.type)) << c.ns;
        EXPECT_EQ(jpatcher_filetype(p), c.code) << c.ns;
    }
}

class HelpName : public BoxTest {
protected:
    void SetUp() override
    {
        BoxTest::SetUp();
        // The process id keeps test processes that run side by side out of each other's folder.
        dir = std::filesystem::temp_directory_path() / ("kiv_help_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        char name[MAX_FILENAME_CHARS];
        ASSERT_EQ(path_frompathname(dir.c_str(), &folder, name), 0);
        old_default = path_getdefault();
        path_setdefault(folder, 0);
    }
    void TearDown() override
    {
        // The default path is switched back before the folder it names is removed.
        path_setdefault(old_default, 0);
        std::filesystem::remove_all(dir);
        BoxTest::TearDown();
    }
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // lookup runs.
    void touch(const char* name) { std::ofstream(dir / name) << "x"; }
    std::string help()
    {
        // Starting empty gives a defined result even if the call writes nothing.
        char name[MAX_FILENAME_CHARS] = "";
        jpatcher_helpname(p, name);
        return name;
    }
    std::filesystem::path dir;
    short folder = 0;
    short old_default = 0;
};

TEST_F(HelpName, FindsTheOlderSuffixAndFallsBackToTheBoxClass)
{
    touch("foo.help");
    p->filename = gensym("bar.kivpat");
    EXPECT_EQ(help(), "bar");  // not inside a box: the display name
    tbox* holder = box({});
    // The box pointer alone changes the answer: the file name is still bar.kivpat, and no help
    // file exists for bar.
    p->box = reinterpret_cast<object*>(holder);
    EXPECT_EQ(help(), "tbox");  // nothing found: the holding box's class
    p->filename = gensym("foo.kivpat");
    EXPECT_EQ(help(), "foo");   // foo.kivhelp is absent, foo.help is there
    p->box = nullptr;
    p->filename = gensym("");
    p->title = gensym("");
    EXPECT_EQ(help(), "patcher");
}

}  // namespace
}  // namespace kiv::test
