// File references and path objects: parsing a path name into folder and name, packages,
// types, dates, and comparing path objects of renamed folders.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <string>

#include "files/fileref_internal.h"
#include "kernel/files/path_test_support.h"

namespace {

using kiv::files::fourcc;
using kiv::test::folder_id;
namespace fs = std::filesystem;

// The registry's answers, and how often it was asked.
struct Registry {
    int package_asks = 0;
    int type_asks = 0;
};
Registry g_registry;

class FileRef : public kiv::test::PathFixture {
protected:
    void SetUp() override
    {
        PathFixture::SetUp();
        g_registry = Registry{};
        hooks_.ispackage = [](const char* name, const char*, uint32_t* type) {
            ++g_registry.package_asks;
            *type = fourcc("pkgT");
            return std::string(name).ends_with(".pkg");
        };
        hooks_.filetype = [](const char* name, short, const char*, bool) -> uint32_t {
            ++g_registry.type_asks;
            return std::string(name).ends_with(".txt") ? fourcc("TEXT") : 0;
        };
        kiv::files::set_fileref_hooks(&hooks_);
    }
    kiv::files::FileRefHooks hooks_;
};

TEST_F(FileRef, ParseSplitsFilesAndPackagesButNotFolders)
{
    fs::create_directories(native("d/plain"));
    fs::create_directories(native("d/x.qvo/Contents"));
    kiv::test::write_file(native("d/f.txt"), "x");
    fs::create_symlink(native("d/f.txt"), native("d/link.txt"));
    fs::create_directory_symlink(native("d/plain"), native("d/dirlink"));
    struct Case {
        std::string name;
        std::string folder;
        std::string filename;
    };
    const Case cases[] = {
        {kernel("d/plain"), native("d/plain"), ""},
        {native("d/plain/"), native("d/plain"), ""},
        {kernel("d/f.txt"), native("d"), "f.txt"},
        {kernel("d/x.qvo"), native("d"), "x.qvo"},
        // A link names itself in its own folder; a link to a folder is that folder.
        {kernel("d/link.txt"), native("d"), "link.txt"},
        {kernel("d/dirlink"), native("d/plain"), ""},
    };
    for (const Case& c : cases) {
        t_pathobject out;
        char filename[MAX_FILENAME_CHARS] = "junk";
        ASSERT_EQ(pathobject_parse(c.name.c_str(), &out, filename, 0), 0) << c.name;
        EXPECT_EQ(std::string(out.name), c.folder) << c.name;
        EXPECT_EQ(out.id, 0) << c.name;
        EXPECT_EQ(filename, c.filename) << c.name;
    }
    t_pathobject out;
    char filename[MAX_FILENAME_CHARS];
    EXPECT_EQ(pathobject_parse(kernel("d/missing").c_str(), &out, filename, 0), -1);
    EXPECT_EQ(pathobject_parse(nullptr, &out, filename, 0), -1);
}

// A reference that does not follow the last link: the folder's links are resolved, the item's
// own link is kept, and a missing item or folder gives none.
TEST_F(FileRef, ReferencesResolveTheFolderButNotTheItem)
{
    fs::create_directories(native("d/sub"));
    kiv::test::write_file(native("d/sub/f.txt"), "x");
    fs::create_directory_symlink(native("d/sub"), native("d/sublink"));
    fs::create_symlink(native("d/sub/f.txt"), native("d/flink"));
    fs::create_symlink(native("nowhere"), native("d/dangling"));
    struct Case {
        std::string given;
        const char* found;  // null: no reference
    };
    const Case cases[] = {
        {native("d/sub/f.txt"), "d/sub/f.txt"},
        {native("d/sublink/f.txt"), "d/sub/f.txt"},
        {native("d/flink"), "d/flink"},
        {native("d/dangling"), "d/dangling"},
        {native("d/sublink/"), "d/sublink"},
        {native("d/missing.txt"), nullptr},
        {native("d/sublink/missing.txt"), nullptr},
        {native("d/nofolder/f.txt"), nullptr},
    };
    for (const Case& c : cases) {
        t_fsref ref{};
        ASSERT_EQ(kiv::files::fsref_make_nofollow(c.given.c_str(), &ref), c.found != nullptr) << c.given;
        if (c.found)
            EXPECT_EQ(std::string(ref.path), native(c.found)) << c.given;
    }
}

// An item's reference and catalog information read by one look are those the two looks give:
// files, folders, links (kept as themselves) and missing items.
TEST_F(FileRef, OneLookGivesTheReferenceAndCatalogOfTwo)
{
    fs::create_directories(native("d/sub"));
    kiv::test::write_file(native("d/f.txt"), "twelve bytes");
    fs::create_symlink(native("d/f.txt"), native("d/flink"));
    fs::create_directory_symlink(native("d/sub"), native("d/sublink"));
    fs::create_symlink(native("nowhere"), native("d/dangling"));
    const std::string folder = native("d");
    for (const char* item : {"f.txt", "sub", "flink", "sublink", "dangling", "missing"}) {
        SCOPED_TRACE(item);
        t_fsref two{}, one{};
        kiv::files::CatInfo two_info, one_info;
        const bool found = kiv::files::fsref_make_in(folder.c_str(), item, &two) &&
                           kiv::files::catinfo_read((folder + "/" + item).c_str(), &two_info);
        ASSERT_EQ(kiv::files::fsref_make_in(folder.c_str(), item, &one, &one_info), found);
        EXPECT_EQ(found, std::string(item) != "missing");
        if (!found)
            continue;
        EXPECT_EQ(std::string(one.path), std::string(two.path));
        EXPECT_TRUE(one.dev == two.dev && one.ino == two.ino && one.born == two.born);
        EXPECT_TRUE(one_info.folder == two_info.folder && one_info.link == two_info.link &&
                    one_info.size == two_info.size && one_info.created == two_info.created &&
                    one_info.modified == two_info.modified && one_info.accessed == two_info.accessed);
    }
}

TEST_F(FileRef, PackagesAreDecidedByNameThenByTheRegistryOnce)
{
    for (const char* dir : {"plain", "x.qvo", "y.component", "z.pkg", "w.other"})
        fs::create_directory(native(dir));
    struct Case {
        const char* name;
        short package;
        uint32_t type;
        int asks;
    };
    const Case cases[] = {
        {"plain", 0, fourcc("fold"), 0},
        {"x.qvo", 1, fourcc("iLaX"), 0},
        {"y.component", 1, fourcc("AUpi"), 0},
        {"z.pkg", 1, fourcc("pkgT"), 1},
        {"w.other", 0, fourcc("fold"), 1},
    };
    const short root = folder_id(native());
    for (const Case& c : cases) {
        g_registry = Registry{};
        t_fileref ref;
        ASSERT_EQ(fileref_frompath(&ref, root, c.name), 0) << c.name;
        EXPECT_TRUE(ref.flags & FILEREF_FOLDER) << c.name;
        for (int again = 0; again < 3; ++again)
            EXPECT_EQ(fileref_ispackage(&ref), c.package) << c.name;
        EXPECT_EQ(fileref_getfiletype(&ref, 0), c.type) << c.name;
        EXPECT_EQ(g_registry.package_asks, c.asks) << c.name;
    }
}

TEST_F(FileRef, FileTypesComeFromTheRegistryAndAreKept)
{
    kiv::test::write_file(native("a.txt"), "hello");
    kiv::test::write_file(native("b.bin"), "x");
    const short root = folder_id(native());
    t_fileref ref;
    ASSERT_EQ(fileref_frompath(&ref, root, "a.txt"), 0);
    EXPECT_EQ(ref.folder, root);
    EXPECT_EQ(ref.size, 5u);
    EXPECT_FALSE(fileref_ispackage(&ref));
    EXPECT_EQ(fileref_getfiletype(&ref, 0), fourcc("TEXT"));
    EXPECT_EQ(fileref_getfiletype(&ref, 0), fourcc("TEXT"));
    EXPECT_EQ(g_registry.type_asks, 1);
    ASSERT_EQ(fileref_frompath(&ref, root, "b.bin"), 0);
    EXPECT_EQ(fileref_getfiletype(&ref, 0), 0u);
    // A reference made from a full path finds its folder for the lookup.
    ASSERT_EQ(fileref_frompath(&ref, 0, kernel("a.txt").c_str()), 0);
    EXPECT_EQ(ref.folder, 0);
    EXPECT_EQ(fileref_getfiletype(&ref, 0), fourcc("TEXT"));
    EXPECT_EQ(ref.folder, root);
    char name[MAX_FILENAME_CHARS];
    fileref_getname(&ref, name);
    EXPECT_STREQ(name, "a.txt");
    // Missing items, bad names and collective volumes.
    EXPECT_EQ(fileref_frompath(&ref, root, "missing"), -1);
    EXPECT_EQ(fileref_frompath(&ref, root, "../a.txt"), -1);
    EXPECT_EQ(fileref_frompath(&ref, 1, "a.txt"), -1);
    EXPECT_EQ(fileref_frompath(&ref, 0, nullptr), -1);
}

TEST_F(FileRef, DatesAreSecondsSince1904)
{
    kiv::test::write_file(native("old.txt"), "abc");
    struct utimbuf times = {0, 0};
    ASSERT_EQ(::utime(native("old.txt").c_str(), &times), 0);
    const short root = folder_id(native());
    t_fileref ref;
    ASSERT_EQ(fileref_frompath(&ref, root, "old.txt"), 0);
    EXPECT_EQ(ref.modified, 2082844800u);
    uint64_t modified = 1, accessed = 1, created = 0, size = 0;
    ASSERT_EQ(fileref_getdatesandsize(&ref, &modified, &accessed, &created, &size), 0);
    EXPECT_EQ(modified, 2082844800u);
    EXPECT_EQ(accessed, 2082844800u);
    EXPECT_GT(created, 2082844800u);
    EXPECT_EQ(size, 3u);
    // Without dates in the reference they are read from the item.
    t_fileref bare{};
    ASSERT_TRUE(kiv::files::fsref_make(native("old.txt").c_str(), &bare.ref));
    ASSERT_EQ(fileref_getdatesandsize(&bare, &modified, nullptr, nullptr, &size), 0);
    EXPECT_EQ(modified, 2082844800u);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(fileref_getdatesandsize(nullptr, &modified, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(modified, 0u);
}

TEST_F(FileRef, PathObjectsOfOneFolderAreEqualByReference)
{
    fs::create_directories(native("f"));
    fs::create_directory_symlink(native("f"), native("link"));
    t_pathobject a;
    t_pathobject b{};
    ASSERT_EQ(pathobject_fromstring(&a, kernel("link").c_str()), 0);
    // b knows only its reference: equality fills its name and key.
    ASSERT_TRUE(kiv::files::fsref_make(native("f").c_str(), &b.ref));
    EXPECT_TRUE(pathobject_equal(&a, &b));
    EXPECT_EQ(b.key, a.key);
    char out[MAX_PATH_CHARS];
    ASSERT_EQ(pathobject_tostring(&b, out), 0);
    EXPECT_EQ(std::string(out), kernel("f"));
    ASSERT_EQ(pathobject_getname(&b, out), 0);
    EXPECT_STREQ(out, "f");
}

TEST_F(FileRef, ARenamedFolderIsFoundAgainAfterTheFirstMismatch)
{
    fs::create_directory(native("old"));
    t_pathobject stale;
    ASSERT_EQ(pathobject_fromstring(&stale, native("old").c_str()), 0);
    fs::rename(native("old"), native("new"));
    fs::create_directory(native("old"));
    t_pathobject other;
    t_pathobject renamed;
    ASSERT_EQ(pathobject_fromstring(&other, native("old").c_str()), 0);
    ASSERT_EQ(pathobject_fromstring(&renamed, native("new").c_str()), 0);
    // The stale name still differs from the folder's new one.
    EXPECT_FALSE(pathobject_equal(&stale, &renamed));
    // Its key clashes with the folder now called "old": both are refreshed, not equal.
    EXPECT_FALSE(pathobject_equal(&stale, &other));
    EXPECT_EQ(std::string(stale.name), native("new"));
    EXPECT_EQ(std::string(other.name), native("old"));
    EXPECT_TRUE(pathobject_equal(&stale, &renamed));
    EXPECT_FALSE(pathobject_equal(&stale, &other));
}

// The file system gives a deleted folder's inode to the next one made: the old folder's id must
// not follow it there, or the new folder answers to two ids.
TEST_F(FileRef, AnIdOfADeletedFolderDoesNotPassToTheNextFolderGivenItsInode)
{
    fs::create_directory(native("c"));
    const short old_c = folder_id(native("c"));
    ASSERT_NE(old_c, 0);
    struct stat st;
    ASSERT_EQ(::stat(native("c").c_str(), &st), 0);
    const ino_t freed = st.st_ino;
    fs::remove(native("c"));
    bool reused = false;
    for (int i = 0; i < 50 && !reused; ++i) {
        fs::create_directory(native("b"));
        reused = ::stat(native("b").c_str(), &st) == 0 && st.st_ino == freed;
        if (!reused)
            fs::remove(native("b"));
    }
    if (!reused)
        GTEST_SKIP() << "this file system gave the freed inode to no new folder";
    const short b = folder_id(native("b"));
    // A new "c" makes the table compare it with the old record of that name.
    fs::create_directory(native("c"));
    const short new_c = folder_id(native("c"));
    EXPECT_NE(new_c, old_c);
    EXPECT_EQ(folder_id(native("b")), b);
    char name[MAX_PATH_CHARS];
    ASSERT_EQ(path_topathname(old_c, "", name), 0);
    EXPECT_NE(std::string(name), kernel("b"));
}

}  // namespace
