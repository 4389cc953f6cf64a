// Folder iteration: order, skipped names, batches, packages and links.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "files/fileref_internal.h"
#include "files/folder_iter.h"
#include "kernel/files/path_test_support.h"

namespace {

using kiv::files::fourcc;
using kiv::test::folder_id;
namespace fs = std::filesystem;

// Runs a whole iteration for the tests: opens the folder by its id, takes items until the answer
// is 0, and closes it. The items are copies, so they can be examined after the folder is closed.
class FolderIter : public kiv::test::PathFixture {
protected:
    // Every item of the folder, in the order given.
    std::vector<t_fileref> list(const std::string& folder, short flags = 0, long* batches = nullptr)
    {
        std::vector<t_fileref> out;
        t_folderstate* state = path_openfolder_flags(folder_id(native(folder)), flags);
        EXPECT_NE(state, nullptr);
        // EXPECT_NE only records the failure, so a null state has to be caught here before it is
        // used.
        if (!state)
            return out;
        // Read before the first item is taken: the number of batches is known as soon as the
        // folder is open.
        if (batches)
            *batches = folderstate_batches(state);
        t_fileref ref;
        while (path_foldernextfileref(state, &ref, 0))
            out.push_back(ref);
        // Asking again after the end must keep answering 0 rather than start over.
        EXPECT_EQ(path_foldernextfileref(state, &ref, 0), 0);
        path_closefolder(state);
        return out;
    }
    static std::vector<std::string> names(const std::vector<t_fileref>& refs)
    {
        std::vector<std::string> out;
        for (const t_fileref& r : refs)
            out.push_back(r.name->name);
        return out;
    }
};

// Five files give four items, as ".DS_Store" is left out while other dot files stay. "A.txt" and
// "a.TXT" count as two files, so the test needs a file system that tells case apart.
TEST_F(FolderIter, NamesComeInOrderIgnoringCaseAndDotStoreIsSkipped)
{
    fs::create_directories(native("d"));
    for (const char* name : {"b.txt", "A.txt", "a.TXT", ".DS_Store", ".hidden"})
        kiv::test::write_file(native(std::string("d/") + name), "x");
    const std::vector<std::string> got = names(list("d"));
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], ".hidden");
    // Names equal but for case keep the platform's order between them.
    EXPECT_TRUE((got[1] == "A.txt" && got[2] == "a.TXT") || (got[1] == "a.TXT" && got[2] == "A.txt"));
    EXPECT_EQ(got[3], "b.txt");
}

// The byte 0xff cannot occur in UTF-8, and 0xc3 opens a two-byte character that never ends. Valid
// names follow each bad one, which shows that the listing goes on after skipping.
TEST_F(FolderIter, NamesThatAreNoUtf8ArePassedOverWithoutEndingTheListing)
{
    fs::create_directories(native("d"));
    for (const char* name : {"a", "b\xff", "c", "d\xc3", "e"})
        kiv::test::write_file(native(std::string("d/") + name), "x");
    EXPECT_EQ(names(list("d")), (std::vector<std::string>{"a", "c", "e"}));
}

// The number of batches is the number of items divided by 32, rounded up: 32 items fill one batch,
// 33 need a second, and 65 need a third. An empty folder has none.
TEST_F(FolderIter, ItemsComeInBatchesOf32)
{
    struct Case {
        int items;
        long batches;
    };
    for (const Case c : {Case{0, 0}, Case{32, 1}, Case{33, 2}, Case{64, 2}, Case{65, 3}}) {
        const std::string folder = "n" + std::to_string(c.items);
        fs::create_directories(native(folder));
        for (int i = 0; i < c.items; ++i)
            kiv::test::write_file(native(folder + "/f" + std::to_string(i)), "");
        // Starts at -1 so that the 0 expected for an empty folder has to come from the call.
        long batches = -1;
        EXPECT_EQ(list(folder, 0, &batches).size(), static_cast<size_t>(c.items)) << c.items;
        EXPECT_EQ(batches, c.batches) << c.items;
    }
}

// Opening such an id gives null, and the other calls accept that null: asking for the next item
// answers 0 as at the end of a folder, and closing does nothing harmful to the test.
TEST_F(FolderIter, CollectiveVolumesAndUnknownIdsGiveNoIteration)
{
    for (short path : {short(1), short(20), kiv::test::unknown_folder_id()})
        EXPECT_EQ(path_openfolder(path), nullptr) << path;
    t_fileref ref;
    uint32_t type;
    char name[MAX_FILENAME_CHARS];
    EXPECT_EQ(path_foldernextfileref(nullptr, &ref, 0), 0);
    EXPECT_EQ(path_foldernextfile(nullptr, &type, name, 0), 0);
    path_closefolder(nullptr);
}

TEST_F(FolderIter, BundlesArePackagesUnlessOpenedAsFolders)
{
    fs::create_directories(native("d/x.qvo/Contents"));
    fs::create_directories(native("d/plain"));
    struct Case {
        short open_flags;
        short next_flags;
        bool package;
        uint32_t bundle_type;
    };
    // The two flags act on different things. FOLDER_NEXT_PACKAGE_FOLD changes only the type
    // path_foldernextfile reports, to "fold"; FOLDER_PACKAGE_AS_FOLDER clears the package flag on
    // the item but leaves the type "iLaX".
    const Case cases[] = {
        {0, 0, true, fourcc("iLaX")},
        {0, FOLDER_NEXT_PACKAGE_FOLD, true, fourcc("fold")},
        {FOLDER_PACKAGE_AS_FOLDER, 0, false, fourcc("iLaX")},
    };
    for (const Case& c : cases) {
        const std::vector<t_fileref> refs = list("d", c.open_flags);
        // Fixes the order the checks below rely on: the plain folder at index 0, the bundle at
        // index 1.
        ASSERT_EQ(names(refs), (std::vector<std::string>{"plain", "x.qvo"}));
        EXPECT_EQ((refs[1].flags & FILEREF_PACKAGE) != 0, c.package) << c.open_flags;
        EXPECT_EQ(refs[0].flags & FILEREF_PACKAGE, 0u);
        t_folderstate* state = path_openfolder_flags(folder_id(native("d")), c.open_flags);
        ASSERT_NE(state, nullptr);
        uint32_t types[2] = {};
        char name[MAX_FILENAME_CHARS];
        ASSERT_EQ(path_foldernextfile(state, &types[0], name, c.next_flags), 1);
        ASSERT_EQ(path_foldernextfile(state, &types[1], name, c.next_flags), 1);
        // The name buffer is shared by both calls, so it now holds the second item.
        EXPECT_STREQ(name, "x.qvo");
        EXPECT_EQ(path_foldernextfile(state, &types[1], name, c.next_flags), 0);
        path_closefolder(state);
        EXPECT_EQ(types[0], fourcc("fold"));
        EXPECT_EQ(types[1], c.bundle_type) << c.open_flags << " " << c.next_flags;
    }
}

// Following a link replaces the item's path with the target's, and its folder flag and size then
// describe the target. A dangling link has no target to give, so it keeps its own path either way.
TEST_F(FolderIter, LinksAreFollowedUnlessKept)
{
    fs::create_directories(native("d"));
    fs::create_directories(native("target"));
    kiv::test::write_file(native("target.txt"), "12345");
    fs::create_directory_symlink(native("target"), native("d/dirlink"));
    fs::create_symlink(native("target.txt"), native("d/filelink"));
    fs::create_symlink(native("nowhere"), native("d/dangling"));
    for (short flags : {short(0), short(FOLDER_KEEP_LINKS)}) {
        const std::vector<t_fileref> refs = list("d", flags);
        ASSERT_EQ(names(refs), (std::vector<std::string>{"dangling", "dirlink", "filelink"})) << flags;
        const bool keep = flags != 0;
        EXPECT_EQ(std::string(refs[0].ref.path), native("d/dangling"));
        EXPECT_EQ(std::string(refs[1].ref.path), keep ? native("d/dirlink") : native("target"));
        EXPECT_EQ((refs[1].flags & FILEREF_FOLDER) != 0, !keep);
        EXPECT_EQ(std::string(refs[2].ref.path), keep ? native("d/filelink") : native("target.txt"));
        if (!keep) {
            // The five bytes of target.txt, not the size of the link.
            EXPECT_EQ(refs[2].size, 5u);
        }
        // The folder id stays that of the folder being listed, even where the path leads
        // elsewhere.
        for (const t_fileref& r : refs)
            EXPECT_EQ(r.folder, folder_id(native("d")));
    }
}

// Items of a folder reached through a link lie in the link's target, over several batches;
// their own links are kept as items of that folder.
TEST_F(FolderIter, ItemsOfALinkedFolderLieInItsTarget)
{
    fs::create_directories(native("target"));
    fs::create_directories(native("d"));
    // Forty files and one link make 41 items, more than one batch of 32, so the paths are checked
    // across a batch boundary.
    for (int i = 0; i < 40; ++i)
        kiv::test::write_file(native("target/f" + std::to_string(100 + i)), "");
    fs::create_symlink(native("target/f100"), native("target/link"));
    fs::create_directory_symlink(native("target"), native("d/dirlink"));
    const std::vector<t_fileref> refs = list("d/dirlink", FOLDER_KEEP_LINKS);
    ASSERT_EQ(refs.size(), 41u);
    // The folder's own link is resolved although links are kept, because the flag governs the
    // items. "link" is therefore listed as target/link and not as target/f100.
    for (const t_fileref& r : refs)
        EXPECT_EQ(std::string(r.ref.path), native("target/" + std::string(r.name->name)));
}

TEST_F(FolderIter, ItemsCarryDatesSince1904)
{
    fs::create_directories(native("d"));
    kiv::test::write_file(native("d/old"), "");
    // A default sys_seconds is the start of 1970 in UTC. From the start of 1904 that is 66 years
    // with 17 leap days: 24107 days of 86400 seconds, or 2082844800.
    fs::last_write_time(native("d/old"), fs::file_time_type::clock::from_sys(std::chrono::sys_seconds{}));
    const std::vector<t_fileref> refs = list("d");
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_EQ(refs[0].modified, 2082844800u);
}

}  // namespace
