// Search lists: building with and without sub-folders, the folders never walked, the skip
// list, removal by root and by parent, volume roots, the default list and adding by name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kernel/files/pathlist_test_support.h"
#include "kiv/eventcontext.h"
#include "kiv/fileops.h"
#include "support/log_capture.h"

namespace {

namespace fs = std::filesystem;
using kiv::test::folder_id;
using kiv::test::list_paths;

// Each test starts with the same small tree on disk and the path ids of its four folders. The ids
// are only made here; the lists stay as the base fixture leaves them until a test builds one.
class PathList : public kiv::test::PathListFixture {
protected:
    void SetUp() override
    {
        PathListFixture::SetUp();
        // a: x, y/z; listed in name order, depth first.
        a_ = made("a");
        x_ = made("a/x");
        y_ = made("a/y");
        z_ = made("a/y/z");
    }
    // The ids in link order, so comparing the result checks both the contents and the order of the
    // walk.
    std::vector<short> search() const { return list_paths(g_path_pathlist_search); }
    short a_ = 0, x_ = 0, y_ = 0, z_ = 0;
};

TEST_F(PathList, BuildingTwiceKeepsOneLinkPerFolder)
{
    // In the third case the first build lists a alone and the second adds x, y and z, which makes
    // 4 links. In the fourth the second build asks for a alone but does not take away the three
    // already listed.
    struct Case {
        short first;
        short second;
        size_t links;
    } cases[] = {
        {1, 1, 4},  // the walk again finds every sub-folder listed
        {0, 0, 1},
        {0, 1, 4},  // a folder first added alone gains its sub-folders
        {1, 0, 4},
    };
    for (const Case& c : cases) {
        // Without this the links of the case before would be counted too.
        kiv::test::clear_pathlists();
        path_build(&g_path_pathlist_search, a_, c.first);
        path_build(&g_path_pathlist_search, a_, c.second);
        EXPECT_EQ(search().size(), c.links) << c.first << "," << c.second;
        EXPECT_EQ(search().front(), a_);
    }
    // The list is still the one of the last case, a walk followed by a build without sub-folders.
    // The links therefore show that the second build left z with its root, parent and recursive
    // mark.
    EXPECT_EQ(search(), (std::vector<short>{a_, x_, y_, z_}));
    const t_pathlink* head = g_path_pathlist_search;
    EXPECT_EQ(head->root, a_);
    EXPECT_EQ(head->parent, 0);
    const t_pathlink* z = pathlist_find(g_path_pathlist_search, z_);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->root, a_);
    // The parent is the folder directly above, while the root is the folder the walk began at. The
    // removal functions rely on this difference.
    EXPECT_EQ(z->parent, y_);
    EXPECT_EQ(z->recursive, 1);
}

TEST_F(PathList, HiddenAndNodeModulesFoldersAreNeverListed)
{
    // node_modules_kept shows that the filter compares the whole name and not its beginning. It
    // sorts before x, which is why it comes second in the expected list.
    for (const char* f : {"a/.git", "a/node_modules", "a/x/.cache", "a/node_modules_kept"})
        fs::create_directories(native(f));
    kiv::test::write_file(native("a/plainfile"), "not a folder");
    path_build(&g_path_pathlist_search, a_, 1);
    EXPECT_EQ(search(), (std::vector<short>{a_, folder_id(native("a/node_modules_kept")), x_, y_, z_}));
    for (const char* name : {".git", "node_modules", ".", ".x"})
        EXPECT_EQ(path_folder_filtered_by_name(name), 1) << name;
    EXPECT_EQ(path_folder_filtered_by_name("node_modules_kept"), 0);
    EXPECT_EQ(path_folder_filtered(folder_id(native("a/node_modules"))), 1);
    EXPECT_EQ(path_folder_filtered(x_), 0);
}

TEST_F(PathList, SkipListPassesOverNamedFoldersOnlyWhileOn)
{
    made("a/docs/inner");
    kiv::files::pathlist_skip_add("docs");
    {
        // The braces end this capture before the second one starts, so the message of the later
        // build cannot be mistaken for one from here.
        kiv::test::LogCapture log;
        path_build(&g_path_pathlist_search, a_, 1);  // the table alone does nothing
        EXPECT_FALSE(log.contains("skipping docs"));
    }
    EXPECT_NE(pathlist_find(g_path_pathlist_search, folder_id(native("a/docs"))), nullptr);

    kiv::test::clear_pathlists();
    kiv::files::pathlist_skip_add("docs");
    kiv::files::pathlist_skip_enable(true);
    kiv::test::LogCapture log;
    path_build(&g_path_pathlist_search, a_, 1);
    EXPECT_TRUE(log.contains("skipping docs"));
    // docs/inner is missing as well: a skipped folder is not entered, so nothing below it is
    // listed.
    EXPECT_EQ(search(), (std::vector<short>{a_, x_, y_, z_}));
}

TEST_F(PathList, RemovingARootKeepsFoldersAddedDirectlyBefore)
{
    // y was added directly (with its own sub-folders) before a.
    path_build(&g_path_pathlist_search, y_, 1);
    path_build(&g_path_pathlist_search, a_, 1);
    // Building a finds y and z already listed and adds only a and x. The older links keep y as
    // their root, so removing root a leaves them in place.
    EXPECT_EQ(search(), (std::vector<short>{y_, z_, a_, x_}));
    path_removefromlist(&g_path_pathlist_search, a_);
    EXPECT_EQ(search(), (std::vector<short>{y_, z_}));
    path_removepath(y_);
    EXPECT_TRUE(search().empty());

    // Added after a, y is already listed: removing a removes it too.
    path_build(&g_path_pathlist_search, a_, 1);
    path_build(&g_path_pathlist_search, y_, 1);
    // This time the walk from a listed y and z, so their root is a, and building y afterwards did
    // not change it. The first argument is 0 here although path_addnamed uses 1 for the search
    // list.
    path_removenamed(0, kernel("a").c_str());
    EXPECT_TRUE(search().empty());
}

TEST_F(PathList, RemovingByParentTakesEverythingBelow)
{
    path_build(&g_path_pathlist_search, a_, 1);
    // Only links whose parent is a go, which are x and y. z has y as its parent and stays, even
    // though y is no longer listed.
    path_removechildren(&g_path_pathlist_search, a_, 0);
    EXPECT_EQ(search(), (std::vector<short>{a_, z_})) << "only the direct children";
    kiv::test::clear_pathlists();
    path_build(&g_path_pathlist_search, a_, 1);
    // With 1 the folders below go too, so y takes z along. The later call with 0 removes a alone
    // and leaves its child x.
    path_remove(&g_path_pathlist_search, y_, 1);
    EXPECT_EQ(search(), (std::vector<short>{a_, x_}));
    path_remove(&g_path_pathlist_search, a_, 0);
    EXPECT_EQ(search(), (std::vector<short>{x_}));
}

TEST_F(PathList, DeletedFolderLeavesTheSearchList)
{
    path_build(&g_path_pathlist_search, a_, 1);
    ASSERT_EQ(path_deletefolder(a_, "y"), 0);
    EXPECT_EQ(search(), (std::vector<short>{a_, x_}));
    // Deleting takes the id of the containing folder and the name of the folder inside it. x was
    // never named, but it leaves the list with a.
    ASSERT_EQ(path_deletefolder(folder_id(native()), "a"), 0);
    EXPECT_TRUE(search().empty());
}

TEST_F(PathList, VolumeRootIsRefusedWithSubFolders)
{
    const short root = folder_id("/");
    ASSERT_NE(root, 0);
    kiv::test::LogCapture log;
    path_build(&g_path_pathlist_search, root, 1);
    EXPECT_TRUE(log.contains("cannot build search path from root directory"));
    EXPECT_TRUE(search().empty());
    // Only the walk is refused: without sub-folders the same root is accepted as a single link.
    // That link is still there when path 0 is tried, so the size stays 1.
    path_build(&g_path_pathlist_search, root, 0);
    EXPECT_EQ(search(), std::vector<short>{root}) << "alone it is listed";
    path_build(&g_path_pathlist_search, 0, 1);
    EXPECT_EQ(search().size(), 1u) << "path 0 does nothing";
}

TEST_F(PathList, LinkedFolderLoopIsWalkedOnce)
{
    // The link leads from the deepest folder back to the top, so a walk that kept following it
    // would never end. The list shows neither a second a nor an entry for the link.
    fs::create_directory_symlink(native("a"), native("a/y/z/back"));
    path_build(&g_path_pathlist_search, a_, 1);
    EXPECT_EQ(search(), (std::vector<short>{a_, x_, y_, z_}));
}

TEST_F(PathList, LinkToTheVolumeRootIsNotWalked)
{
    // Following this link would walk the whole disk, the same thing that is refused when the root
    // is asked for directly.
    fs::create_directory_symlink("/", native("a/x/disk"));
    path_build(&g_path_pathlist_search, a_, 1);
    EXPECT_EQ(search(), (std::vector<short>{a_, x_, y_, z_}));
}

TEST_F(PathList, AddNamedChoosesTheListByKind)
{
    struct Case {
        long kind;
        // Points at the global head and not at a link, because the head changes when the first
        // folder is added.
        t_pathlink** list;
    } cases[] = {{0, &g_path_pathlist_startup}, {1, &g_path_pathlist_search}, {3, &g_path_pathlist_help}};
    for (const Case& c : cases) {
        path_addnamed(c.kind, kernel("a").c_str(), 0);
        EXPECT_EQ(list_paths(*c.list), std::vector<short>{a_}) << c.kind;
    }
    // A kind outside the table, a folder that does not exist and an empty name: the loop below
    // shows that the three lists still hold a alone.
    path_addnamed(2, kernel("a/x").c_str(), 0);
    path_addnamed(1, kernel("missing").c_str(), 1);
    path_addnamed(1, "", 1);
    for (const Case& c : cases)
        EXPECT_EQ(list_paths(*c.list), std::vector<short>{a_}) << c.kind;
}

TEST_F(PathList, DefaultListIsReplacedOnlyOutsideStartUp)
{
    path_setdefault(a_, 0);
    EXPECT_EQ(list_paths(g_path_pathlist_default), std::vector<short>{a_});
    path_setdefault(y_, 1);
    EXPECT_EQ(list_paths(g_path_pathlist_default), (std::vector<short>{y_, z_}));
    // Neither value clears the list: path 0 and a collective volume are both ignored, and y and z
    // stay from the call before.
    path_setdefault(0, 0);
    path_setdefault(12, 0);  // a collective volume
    EXPECT_EQ(list_paths(g_path_pathlist_default), (std::vector<short>{y_, z_}));
    // x is a valid folder, so only the start-up context can be the reason that the list does not
    // change.
    eventcontext_begin(EVENTCONTEXT_KIND_STARTUP, 0, 0, nullptr);
    path_setdefault(x_, 0);
    eventcontext_end();
    EXPECT_EQ(list_paths(g_path_pathlist_default), (std::vector<short>{y_, z_}));
}

// A call that finds the list already holding its folder alone may leave it: every field of
// every link ends as a fresh rebuild makes it, inside the start-up context or not.
TEST_F(PathList, DefaultListEndsAsARebuildMakesIt)
{
    // A copy of every link field but next, so that lists can be compared by value after their
    // links have been freed.
    struct Link {
        short path, root, mark, parent, recursive;
        bool operator==(const Link&) const = default;
    };
    const auto links = [](const t_pathlink* l) {
        std::vector<Link> out;
        for (; l; l = l->next)
            out.push_back({l->path, l->root, l->mark, l->parent, l->recursive});
        return out;
    };
    // Makes the expected result in a private list, without touching the global one. The links are
    // copied before path_freelist, since the list is gone afterwards.
    const auto built = [&](std::initializer_list<std::pair<short, short>> parts) {
        t_pathlink* list = nullptr;
        for (const auto& [path, recursive] : parts)
            path_build(&list, path, recursive);
        std::vector<Link> out = links(list);
        path_freelist(&list);
        return out;
    };
    struct Case {
        const char* name;
        std::vector<std::pair<short, short>> before;
        short path;
        short recursive;
    };
    const Case cases[] = {
        {"same folder alone", {{x_, 0}}, x_, 0},
        {"same folder, now with sub-folders", {{y_, 0}}, y_, 1},
        {"same folder had sub-folders", {{y_, 1}}, y_, 0},
        {"same head, more links", {{x_, 0}, {a_, 0}}, x_, 0},
        {"other folder", {{a_, 0}}, x_, 0},
        {"empty list", {}, x_, 0},
    };
    for (const bool startup : {false, true}) {
        for (const Case& c : cases) {
            path_freelist(&g_path_pathlist_default);
            for (const auto& [path, recursive] : c.before)
                path_build(&g_path_pathlist_default, path, recursive);
            // Taken as values before the call, because path_setdefault may free the links it
            // replaces.
            const std::vector<Link> before = links(g_path_pathlist_default);
            if (startup)
                eventcontext_begin(EVENTCONTEXT_KIND_STARTUP, 0, 0, nullptr);
            path_setdefault(c.path, c.recursive);
            if (startup)
                eventcontext_end();
            const std::vector<Link> after = links(g_path_pathlist_default);
            // For y with sub-folders over y alone, the normal result is y and z, while inside the
            // start-up context the list stays at y alone.
            EXPECT_EQ(after, startup ? before : built({{c.path, c.recursive}}))
                << c.name << (startup ? " (start-up)" : "");
        }
    }
}

}  // namespace
