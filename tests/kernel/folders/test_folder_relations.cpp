/*
 * Checks questions asked about a folder: whether it lies inside another, is a well-known place,
 * holds nothing visible, or belongs to a project, and also whether a file has left the folder it
 * was remembered in. The tests use real folders, files and links on disk. Project folders are
 * recognised by the .kivproj format that SetUp registers and by a default folder supplied through
 * a hook. The test of the moved file rebuilds the path cache by hand after each change on disk.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/folders/folder_test_support.h"
#include "kiv/fileops.h"
#include "kiv/fileref.h"
#include "kiv/stdfolders.h"

namespace kiv::test {
namespace {

class FolderRelations : public FolderFixture {
protected:
    void SetUp() override
    {
        FolderFixture::SetUp();
        // Ties the suffix .kivproj to the type that marks a project file; ProjectFolders relies on
        // it.
        fileformat_add(gensym(".kivproj"), gensym("mPrj"), 0, gensym("Project"), gensym("project"));
    }
    void touch(const std::string& name)
    {
        // An output stream does not create missing folders, so the parents are made first. The
        // temporary stream closes at the end of its statement, so the file is complete before the
        // next query.
        std::filesystem::create_directories(std::filesystem::path(native(name)).parent_path());
        std::ofstream(native(name)) << "x";
    }
};

TEST_F(FolderRelations, OneFolderInsideAnother)
{
    const short top = made("top");
    const short child = made("top/child");
    const short deep = made("top/child/deep");
    const short other = made("other");
    struct Case {
        const char* what;
        short path;
        short folder;
        short in;
    };
    // The relation includes the folder itself, reaches down any number of levels shown here and
    // does not hold in reverse. The id 0 is in nothing and contains nothing.
    for (const Case& c : std::vector<Case>{{"a folder and itself", top, top, 1},
                                           {"a folder and 0", top, 0, 0},
                                           {"0 and a folder", 0, top, 0},
                                           {"a child", child, top, 1},
                                           {"two levels down", deep, top, 1},
                                           {"the parent is not inside its child", top, child, 0},
                                           {"a folder elsewhere", other, top, 0}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(path_inpath(c.path, c.folder), c.in);
    }
}

TEST_F(FolderRelations, WellKnownFolders)
{
    struct Case {
        const char* what;
        short path;
        short known;
    };
    // The match is exact, unlike path_inpath: the Desktop is known, but a folder inside it is not.
    for (const Case& c : std::vector<Case>{{"the application folder", g_path_roots.app, 1},
                                           {"the support folder", g_path_roots.support, 1},
                                           {"the Desktop", g_path_roots.desktop, 1},
                                           {"home", g_path_roots.home, 1},
                                           {"the temporary folder", path_tempfolder(), 1},
                                           {"Documents", path_userdocfolder(), 1},
                                           {"the product folder in the data folder", path_appsupport_kivfolder(), 1},
                                           {"a sub-folder of the Desktop", made("desktop/sub"), 0},
                                           {"0", 0, 0}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(path_isknownlocation(c.path), c.known);
    }
}

TEST_F(FolderRelations, EssentiallyEmptyFolders)
{
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::vector<std::string> folders;
        short empty;
    };
    // Empty means no visible file at any depth. Names starting with a dot do not count, nor do
    // sub-folders, however deeply nested. A package gets no special treatment: the Info.plist
    // inside it makes the folder count as filled.
    const std::vector<Case> cases = {
        {"nothing at all", {}, {}, 1},
        {"hidden files and an empty sub-folder", {".gitignore", ".DS_Store"}, {"sub"}, 1},
        {"empty folders inside empty folders", {"a/.hidden"}, {"a/b/c", "d"}, 1},
        {"one visible file at the top", {".gitignore", "x.txt"}, {"sub"}, 0},
        {"one visible file deep down", {".gitignore", "sub/inner/x.txt"}, {"other"}, 0},
        {"a package holding a file", {"bundle.qvo/Contents/Info.plist"}, {}, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets a top folder of its own, e0, e1 and so on, so files of one row cannot
        // change the answer of another.
        const std::string base = "e" + std::to_string(n++);
        const short folder = made(base);
        for (const std::string& f : c.folders)
            made(base + "/" + f);
        for (const std::string& f : c.files)
            touch(base + "/" + f);
        EXPECT_EQ(path_folder_is_essentially_empty(folder), c.empty);
    }
    // The id is taken while the folder still exists. Once it is removed there is nothing to read,
    // and that counts as empty.
    const short gone = made("gone");
    std::filesystem::remove(native("gone"));
    EXPECT_EQ(path_folder_is_essentially_empty(gone), 1);
}

TEST_F(FolderRelations, ALoopOfLinksEndsTheEmptyTest)
{
    const short loop = made("loop/a");
    // The link inside loop/a leads back to loop, so a walk that follows links would go round loop,
    // a, back without end unless it notices folders already visited.
    std::filesystem::create_directory_symlink(native("loop"), native("loop/a/back"));
    EXPECT_EQ(path_folder_is_essentially_empty(folder_id(native("loop"))), 1);
    // Starting at the inner folder enters the same circle at another point.
    EXPECT_EQ(path_folder_is_essentially_empty(loop), 1);
    // Stopping at the loop must not hide a file that lies on the way.
    touch("loop/a/visible.txt");
    EXPECT_EQ(path_folder_is_essentially_empty(folder_id(native("loop"))), 0);
}

TEST_F(FolderRelations, LinksReachingOneFolderManyWaysReadItOnce)
{
    // Each level links twice to the next: read once per way, the bottom is reached 2^24 times.
    const int depth = 24;
    auto level = [](int i) { return "web/l" + std::to_string(i); };
    // Makes l0 to l24 side by side, none inside another, so they are joined only by the links
    // added next. All must exist before the links point at them.
    for (int i = 0; i <= depth; ++i)
        made(level(i));
    // l0 gets x and y, both leading to l1, and so on down to l24. Two choices on each of 24 levels
    // give 16,777,216 ways to the bottom, so a walk that remembers only its current way would take
    // far too long.
    for (int i = 0; i < depth; ++i)
        for (const char* link : {"x", "y"})
            std::filesystem::create_directory_symlink(native(level(i + 1)), native(level(i) + "/" + link));
    EXPECT_EQ(path_folder_is_essentially_empty(folder_id(native(level(0)))), 1);
    // The one visible file lies 24 links away from l0. Finding it shows that links are followed
    // and that skipping visited folders loses nothing.
    touch(level(depth) + "/visible.txt");
    EXPECT_EQ(path_folder_is_essentially_empty(folder_id(native(level(0)))), 0);
}

// Kept outside the test because the hook's lambda captures nothing and so cannot reach a local
// variable.
short default_projects = 0;

TEST_F(FolderRelations, ProjectFolders)
{
    touch("proj/My.kivproj");
    touch("proj/media/deep/x.txt");
    touch("desktop/Desk.kivproj");
    touch("plain/y.txt");
    made("defaults/one/two");
    struct Case {
        const char* what;
        const char* folder;
        short test;
        short in;
    };
    // The test column asks whether the folder itself holds a project file; the in column also
    // accepts a direct child of such a folder. So proj/media is in and proj/media/deep is not,
    // while below the default folder depth does not matter: defaults/one/two is in.
    const std::vector<Case> cases = {
        {"a folder holding a project file", "proj", 1, 1},
        {"its child", "proj/media", 0, 1},
        {"two levels down", "proj/media/deep", 0, 0},
        {"the Desktop, even with a project file", "desktop", 0, 0},
        {"a folder without one", "plain", 0, 0},
        {"inside the default folder for projects", "defaults/one/two", 0, 1},
    };
    // Static, so the pointer given to set_project_hooks stays valid beyond the test body, even if
    // an assertion ends it early.
    static kiv::folders::ProjectHooks hooks;
    hooks.default_folder = [](long which) { return which == 1 ? default_projects : short(0); };
    default_projects = made("defaults");
    kiv::folders::set_project_hooks(&hooks);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const short folder = folder_id(native(c.folder));
        EXPECT_EQ(path_inprojectfolder_test(folder), c.test);
        EXPECT_EQ(path_inprojectfolder(folder), c.in);
    }
    kiv::folders::set_project_hooks(nullptr);
    // With the hooks gone there is no default folder, and the same folder that answered 1 in the
    // table answers 0.
    EXPECT_EQ(path_inprojectfolder(folder_id(native("defaults/one/two"))), 0);
    EXPECT_EQ(path_inprojectfolder(0), 0);
}

TEST_F(FolderRelations, AFileThatMoved)
{
    const short a = file("a/song.txt");
    const short b = made("b");
    search({"a", "b"});
    // 0 means the file is still where it was remembered; otherwise the result is the folder it is
    // found in now.
    EXPECT_EQ(updatepath_pathhaschanged("song.txt", a), 0);
    // Asked under another case it is found under its own name.
    EXPECT_EQ(updatepath_pathhaschanged("SONG.txt", a), a);
    // The remembered folder b never held the file, so the search list supplies a.
    EXPECT_EQ(updatepath_pathhaschanged("song.txt", b), a);
    std::filesystem::rename(native("a/song.txt"), native("b/song.txt"));
    // The rename happens behind the kernel's back; dropping and rebuilding the cache makes the
    // lookup see the new place.
    path_freecache();
    path_buildcache();
    EXPECT_EQ(updatepath_pathhaschanged("song.txt", a), b);
    std::filesystem::remove(native("b/song.txt"));
    path_freecache();
    path_buildcache();
    // A file found nowhere also gives 0, so 0 alone does not prove that the file is still there.
    EXPECT_EQ(updatepath_pathhaschanged("song.txt", b), 0);
}

}  // namespace
}  // namespace kiv::test
