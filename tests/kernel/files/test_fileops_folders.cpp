// Folder operations: creating with and without overwrite, copying, merging, moving and
// deleting, and the refusal to copy or move a folder into itself.
#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "files/fileops_internal.h"
#include "kernel/files/path_test_support.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/object.h"
#include "kiv/fileops.h"
#include "kiv/symbol.h"

namespace {

using kiv::test::folder_id;
using kiv::test::read_file;
using kiv::test::write_file;
namespace fs = std::filesystem;

// Runs folder operations on a small source tree and an empty destination, then compares whole
// trees, so that lost, extra and changed items all show. Each test gets the tree anew from SetUp,
// which also installs a hook that reports the ids of removed folders. The hook is a lambda without
// captures and can reach this list just because it is global; for the same reason the list
// outlives a test and has to be cleared before the next.
std::vector<short> g_removed;

// The operations are given a pointer to hooks_, which lives in the fixture, so it must be
// withdrawn before the fixture is destroyed.
class FolderOps : public kiv::test::PathFixture {
protected:
    // The folders and files come first, since the ids are asked for folders that exist.
    void SetUp() override
    {
        PathFixture::SetUp();
        g_removed.clear();
        hooks_.folder_removed = [](short id) { g_removed.push_back(id); };
        kiv::files::set_fileops_hooks(&hooks_);
        for (const char* f : {"src/sub/deep", "dst"})
            fs::create_directories(native(f));
        write_file(native("src/top.txt"), "top");
        write_file(native("src/sub/mid.txt"), "mid");
        write_file(native("src/sub/deep/low.txt"), "low");
        src_ = folder_id(native("src"));
        dst_ = folder_id(native("dst"));
    }
    void TearDown() override
    {
        // From here on no later call can reach the hooks of a finished test.
        kiv::files::set_fileops_hooks(nullptr);
        PathFixture::TearDown();
    }
    // Every file below the folder, relative, with its contents.
    std::set<std::string> tree(const std::string& folder)
    {
        // A folder is listed with a slash at the end and a file with its contents, such as "sub/"
        // and "sub/mid.txt=mid". The set makes the order of the directory walk irrelevant.
        std::set<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(native(folder)))
            out.insert(fs::relative(e.path(), native(folder)).string() +
                       (e.is_regular_file() ? "=" + read_file(e.path().string()) : "/"));
        return out;
    }
    kiv::files::FileOpsHooks hooks_;
    short src_ = 0;
    short dst_ = 0;
};

// This is the tree SetUp writes, in the form tree() gives; the two must be changed together.
const std::set<std::string> k_source = {"top.txt=top", "sub/", "sub/mid.txt=mid", "sub/deep/",
                                        "sub/deep/low.txt=low"};

TEST_F(FolderOps, CreateKeepsOrReplacesAnExistingFolder)
{
    short id = 0;
    // An existing folder is no error: its id comes back and its contents stay.
    ASSERT_EQ(path_createfolder(src_, "sub", &id), 0);
    EXPECT_EQ(id, folder_id(native("src/sub")));
    EXPECT_TRUE(fs::exists(native("src/sub/mid.txt")));

    // The next call writes to id, so the old value is kept to compare with what the hook reports.
    const short sub = id;
    // This variant replaces the folder with an empty one, and the hook hears of the old folder
    // once.
    ASSERT_EQ(path_createnewfolder(src_, "sub", &id), 0);
    EXPECT_TRUE(fs::is_empty(native("src/sub")));
    EXPECT_EQ(g_removed, std::vector<short>{sub});

    // A file that already has the name is not replaced by a folder.
    write_file(native("src/file"), "x");
    EXPECT_EQ(path_createfolder(src_, "file", &id), -1);
    EXPECT_EQ(read_file(native("src/file")), "x");
    for (const char* bad : {"", "..", "a/b"})
        EXPECT_EQ(path_createfolder(src_, bad, &id), -1) << bad;
}

TEST_F(FolderOps, DeleteFolder)
{
    // The id is taken while the folder still exists.
    const short sub = folder_id(native("src/sub"));
    EXPECT_EQ(path_deletefolder(src_, "sub"), 0);
    EXPECT_FALSE(fs::exists(native("src/sub")));
    EXPECT_EQ(g_removed, std::vector<short>{sub});
    // A folder that is not there gives 1, distinct from both success and the -1 of refused
    // operations.
    EXPECT_EQ(path_deletefolder(src_, "sub"), 1);
    EXPECT_EQ(cocoa_utils_path_deletefolder(src_, "missing"), 1);
    EXPECT_EQ(cocoa_utils_path_deletefolder(kiv::test::unknown_folder_id(), "x"), 1);
}

// The old contents of "copy" must be gone, not mixed with the new. The final count is the five
// source entries plus "copy/" itself, six in all, so a temporary folder left in dst would show.
TEST_F(FolderOps, CopyReplacesAnExistingDestination)
{
    fs::create_directories(native("dst/copy/stale"));
    write_file(native("dst/copy/old.txt"), "old");
    short made = 0;
    ASSERT_EQ(path_copyfolder(src_, dst_, "copy", 1, &made), 0);
    EXPECT_EQ(made, folder_id(native("dst/copy")));
    EXPECT_EQ(tree("dst/copy"), k_source);
    EXPECT_EQ(tree("src"), k_source);
    // Nothing of the work is left beside it.
    EXPECT_EQ(tree("dst").size(), k_source.size() + 1);
}

TEST_F(FolderOps, MergeKeepsTheDestinationsOtherFiles)
{
    fs::create_directories(native("dst/m/sub"));
    write_file(native("dst/m/own.txt"), "own");
    // Both sides have a "top.txt", and the source's contents win.
    write_file(native("dst/m/top.txt"), "stale");
    ASSERT_EQ(path_mergefolder(src_, dst_, "m", 1, nullptr), 0);
    std::set<std::string> want = k_source;
    want.insert("own.txt=own");
    EXPECT_EQ(tree("dst/m"), want);
}

TEST_F(FolderOps, NonRecursiveCopyTakesFilesOnly)
{
    // A 0 in the fourth place leaves subfolders out altogether, not even making them empty. The id
    // output may be null.
    ASSERT_EQ(path_copyfolder(src_, dst_, "flat", 0, nullptr), 0);
    EXPECT_EQ(tree("dst/flat"), (std::set<std::string>{"top.txt=top"}));
}

TEST_F(FolderOps, LeaveOutNamesMatchBelowTheCopiedFolderOnly)
{
    // "dst" is in the destination's own path; it must not leave out everything.
    atom av[2];
    // Leaving out "deep" also leaves out "low.txt" inside it.
    atom_setsym(&av[0], gensym("deep"));
    atom_setsym(&av[1], gensym("dst"));
    t_atomarray* names = atomarray_new(2, av);
    short made = 0;
    ASSERT_EQ(cocoa_utils_path_copyfolder(src_, dst_, "x", &made, names, 0), 0);
    EXPECT_EQ(tree("dst/x"), (std::set<std::string>{"top.txt=top", "sub/", "sub/mid.txt=mid"}));
    // The name list still belongs to the test after the call.
    freeobject(names);
}

TEST_F(FolderOps, CopyOrMoveIntoItselfIsRefusedAndTheSourceKept)
{
    const short sub = folder_id(native("src/sub"));
    const short root = folder_id(native());
    struct Case {
        short from;
        short into;
        const char* name;
    };
    // For example, src put into src/sub under the name "deep" would land on src/sub/deep, a part
    // of itself. In the last row, replacing src would delete the very folder being copied.
    const Case cases[] = {
        {src_, root, "src"},  // onto itself
        {src_, src_, "copy"}, // into itself
        {src_, sub, "deep"},  // onto a descendant
        {sub, root, "src"},   // onto a folder holding it
    };
    for (const Case& c : cases) {
        // The last argument picks copy (0) or move (1), and both must refuse.
        for (const long move : {0L, 1L})
            EXPECT_EQ(cocoa_utils_path_copyfolder(c.from, c.into, c.name, nullptr, nullptr, move), -1) << c.name;
        EXPECT_EQ(path_copyfolder(c.from, c.into, c.name, 1, nullptr), -1) << c.name;
        EXPECT_EQ(path_copyfolder(c.from, c.into, c.name, 0, nullptr), -1) << c.name;
        EXPECT_EQ(path_movefolder(c.from, c.into, c.name, nullptr), -1) << c.name;
        // Checked after each row, because a replacement that deleted first would have damaged the
        // source.
        EXPECT_EQ(tree("src"), k_source) << c.name;
    }
    // A merge onto itself is no change.
    short made = 0;
    EXPECT_EQ(path_mergefolder(src_, root, "src", 1, &made), 0);
    // The id returned is that of the folder itself.
    EXPECT_EQ(made, src_);
    EXPECT_EQ(tree("src"), k_source);
}

TEST_F(FolderOps, MoveReplacesTheDestination)
{
    // The "stale" folder must not survive in the moved tree.
    fs::create_directories(native("dst/moved/stale"));
    short made = 0;
    ASSERT_EQ(path_movefolder(src_, dst_, "moved", &made), 0);
    EXPECT_FALSE(fs::exists(native("src")));
    EXPECT_EQ(tree("dst/moved"), k_source);
    EXPECT_EQ(made, folder_id(native("dst/moved")));
}

TEST_F(FolderOps, RemoveXattrReachesEveryItemBelowAFolder)
{
    // The list takes in the named folder itself as well as items one to three levels below it.
    const std::vector<std::string> items = {"src", "src/top.txt", "src/sub", "src/sub/deep/low.txt"};
    for (const std::string& item : items)
        if (::setxattr(native(item).c_str(), "user.kiv.test", "1", 1, 0) != 0)
            GTEST_SKIP() << "no user attributes here";
    write_file(native("outside"), "o");
    ::setxattr(native("outside").c_str(), "user.kiv.test", "1", 1, 0);
    // The link sits inside the tree but leads outside it. Following it would strip the attribute
    // from a file that was not asked for.
    fs::create_symlink(native("outside"), native("src/link"));
    EXPECT_EQ(cocoa_utils_removexattr(folder_id(native()), "src", "user.kiv.test"), 0);
    // With a size of 0, getxattr returns the length of the value, or -1 if there is none. That is
    // why the untouched file below gives 1, the length of "1".
    for (const std::string& item : items)
        EXPECT_LT(::getxattr(native(item).c_str(), "user.kiv.test", nullptr, 0), 0) << item;
    // Links are not followed.
    EXPECT_EQ(::getxattr(native("outside").c_str(), "user.kiv.test", nullptr, 0), 1);
    // Again: a missing attribute is no error; a missing item is.
    EXPECT_EQ(cocoa_utils_removexattr(src_, "top.txt", "user.kiv.test"), 0);
    EXPECT_EQ(cocoa_utils_removexattr(src_, "missing", "user.kiv.test"), -1);
}

TEST(FirstWeekday, FollowsTheLocale)
{
    const char* saved = std::getenv("LC_ALL");
    // The text is copied because setenv may make the pointer from getenv invalid. After this,
    // saved tells just whether the variable was set.
    const std::string keep = saved ? saved : "";
    // The days count from Sunday as 1, so Monday is 2. The country decides, with or without a
    // character set or a modifier such as "@euro"; "C" gives Sunday.
    const std::pair<const char*, long> cases[] = {
        {"de_DE.UTF-8", 2}, {"en_US.UTF-8", 1}, {"en_US", 1}, {"fr_FR@euro", 2}, {"C", 1}};
    for (const auto& [locale, day] : cases) {
        ::setenv("LC_ALL", locale, 1);
        EXPECT_EQ(cocoa_utils_getfirstweekday(), day) << locale;
    }
    // An unset variable has to be unset again, since an empty one is not the same state.
    if (saved)
        ::setenv("LC_ALL", keep.c_str(), 1);
    else
        ::unsetenv("LC_ALL");
}

}  // namespace
