// File information, dates and size, the folder test and file types of items named by a path
// id and a name, with the file-format registry the kernel's start-up makes; and the resource
// fork calls, which find no resource fork.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "files/fileref_internal.h"
#include "kernel/files/path_test_support.h"
#include "kernel/objects/started_kernel_support.h"
#include "kiv/fileinfo.h"
#include "kiv/fileref.h"

namespace {

using kiv::test::folder_id;
using kiv::files::fourcc;
using kiv::test::write_file;
namespace fs = std::filesystem;

// A collective volume's id, and one that names no folder.
constexpr short kVolume = 10;
constexpr short kNoFolder = -32000;

// Each test gets a new tree under d, built to hold one item per case: plain files, a folder, a
// package folder, two .pat files told apart only by content, and links to a file, to a folder and
// to nothing. The kernel is shared by the whole suite, so tests may change files but should leave
// the registry as they found it.
class FileInfo : public kiv::test::PathFixture {
protected:
    static void SetUpTestSuite() { kernel_ = new kiv::test::StartedKernel(6); }
    static void TearDownTestSuite()
    {
        delete kernel_;
        kernel_ = nullptr;
    }
    void SetUp() override
    {
        // A failed start-up ends SetUp here, before files are made; the kernel pointer is set by
        // then because SetUpTestSuite runs first.
        ASSERT_EQ(kernel_->result, 0);
        // This override hides the base version, so the base must be called by hand, and before the
        // tree is built.
        PathFixture::SetUp();
        fs::create_directories(native("d/sub"));
        fs::create_directories(native("d/doc.kivpat"));
        write_file(native("d/notes.txt"), "hello\n");
        write_file(native("d/data.zzz"), "x");
        write_file(native("d/text.pat"), "#N vpatcher;\n");
        // The explicit length of 6 keeps the zero bytes; built from the bare literal, the string
        // would stop after its first byte.
        write_file(native("d/binary.pat"), std::string("\x02\0\0\0\x01\x02", 6));
        // The link's own suffix, .zzz, has no type, so a TEXT answer for it can only come from the
        // target.
        fs::create_symlink(native("d/notes.txt"), native("d/link.zzz"));
        fs::create_directory_symlink(native("d/sub"), native("d/sublink"));
        fs::create_symlink(native("d/missing.txt"), native("d/dangling.txt"));
        d_ = folder_id(native("d"));
        // Folder ids are negative, which keeps d_ apart from 0, the default list, and from the
        // positive kVolume.
        ASSERT_LT(d_, 0);
    }
    static inline kiv::test::StartedKernel* kernel_ = nullptr;
    short d_ = 0;
};

TEST_F(FileInfo, TypeAndFlagsOfEachKindOfItem)
{
    struct Case {
        const char* name;
        short result;
        t_fourcc type;
        t_int32 flags;
    };
    // An unknown suffix is not a failure: data.zzz gives result 0 with type 0, and its plain text
    // content is not used to find a type. A package carries both the folder and the package flag.
    const Case cases[] = {
        {"notes.txt", 0, fourcc("TEXT"), 0},
        {"data.zzz", 0, 0, 0},
        {"sub", 0, fourcc("fold"), PATH_FILEINFO_FOLDER},
        {"doc.kivpat", 0, fourcc("JSON"), PATH_FILEINFO_FOLDER | PATH_FILEINFO_PACKAGE},
        // A link is typed by its target, and a link to a folder is that folder.
        {"link.zzz", 0, fourcc("TEXT"), PATH_FILEINFO_ALIAS},
        {"sublink", 0, fourcc("fold"), PATH_FILEINFO_FOLDER},
        {"dangling.txt", 0, fourcc("TEXT"), PATH_FILEINFO_ALIAS},
        {"none.txt", -1, 0, 0},
        {"a/b", -1, 0, 0},
    };
    for (const Case& c : cases) {
        // The junk values show that the call writes its output even when it returns -1: none.txt
        // must come back with type, creator and flags 0.
        t_fileinfo info{fourcc("junk"), fourcc("junk"), 99};
        EXPECT_EQ(path_fileinfo(c.name, d_, &info), c.result) << c.name;
        EXPECT_EQ(info.type, c.type) << c.name;
        EXPECT_EQ(info.creator, 0u) << c.name;
        EXPECT_EQ(info.flags, c.flags) << c.name;
    }
}

TEST_F(FileInfo, PathFormsAndFoldersThatCannotBeRead)
{
    struct Case {
        std::string name;
        short path;
        short result;
        t_fourcc type;
    };
    const Case cases[] = {
        // Path 0 takes a path name in any form.
        {kernel("d/notes.txt"), 0, 0, fourcc("TEXT")},
        {native("d/sub"), 0, 0, fourcc("fold")},
        {"notes.txt", kVolume, -1, 0},
        {"notes.txt", kNoFolder, -1, 0},
        {"notes.txt", 0, -1, 0},  // the default list is empty
    };
    for (const Case& c : cases) {
        t_fileinfo info{};
        EXPECT_EQ(path_fileinfo(c.name.c_str(), c.path, &info), c.result) << c.name << " in " << c.path;
        EXPECT_EQ(info.type, c.type) << c.name << " in " << c.path;
    }
}

TEST_F(FileInfo, KivFileTypeSniffsAmbiguousSuffixes)
{
    struct Case {
        const char* name;
        short result;
        t_fourcc type;
    };
    // Both existing .pat files share a suffix, so content decides: the one starting with byte 2 is
    // kivb, the readable one TEXT. A missing file is a failure with type 0 here; its suffix alone
    // does not earn it a type.
    const Case cases[] = {
        {"binary.pat", 0, fourcc("kivb")},
        {"text.pat", 0, fourcc("TEXT")},
        {"notes.txt", 0, fourcc("TEXT")},
        {"none.pat", -1, 0},
    };
    for (const Case& c : cases) {
        t_fourcc type = fourcc("junk");
        EXPECT_EQ(path_getkivfiletype(c.name, d_, &type), c.result) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
    }
}

TEST_F(FileInfo, GetFileTypeAsksTheRegistryByName)
{
    struct Case {
        const char* name;
        short path;
        short result;
        t_fourcc type;
    };
    // Three results are told apart: 0 for a type found, 1 for a usable folder but no type for the
    // name, -1 for a path that cannot be used. The type is cleared for both 1 and -1. The sub row
    // has no suffix, so its answer comes from the folder on disk.
    const Case cases[] = {
        {"notes.txt", d_, 0, fourcc("TEXT")},
        // The registry goes by the suffix: the file need not exist.
        {"later.kivpat", d_, 0, fourcc("JSON")},
        {"sub", d_, 0, fourcc("fold")},
        {"data.zzz", d_, 1, 0},
        {"noext", d_, 1, 0},
        {"notes.txt", kVolume, -1, 0},
    };
    for (const Case& c : cases) {
        t_fourcc type = fourcc("junk");
        EXPECT_EQ(getfiletype(c.name, c.path, &type), c.result) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
    }
}

TEST_F(FileInfo, SetFileInfoNeedsTheItemAndChangesNothing)
{
    // These values differ from what notes.txt reports, so any that were stored would show in the
    // read back below.
    const t_fileinfo want{fourcc("kivb"), fourcc("kiv2"), PATH_FILEINFO_ALIAS};
    EXPECT_EQ(path_setfileinfo("notes.txt", d_, &want), 0);
    EXPECT_EQ(path_setfileinfo("none.txt", d_, &want), -1);
    EXPECT_EQ(path_setfileinfo("notes.txt", kVolume, &want), -1);
    t_fileinfo info{};
    ASSERT_EQ(path_fileinfo("notes.txt", d_, &info), 0);
    EXPECT_EQ(info.type, fourcc("TEXT"));
    EXPECT_EQ(info.flags, 0);
    // symlink_status does not follow links, so this would notice the file being replaced by one
    // because of the alias flag.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(native("d/notes.txt"))));
}

TEST_F(FileInfo, DatesAndSize)
{
    // 2001-09-09 01:46:40 UTC in seconds since 1904.
    const t_ptr_uint date = 1000000000ull + FILEREF_1904_TO_1970;
    // In seconds since 1904 the date is 1000000000 + 2082844800 = 3082844800, which is beyond a
    // signed 32-bit integer.
    ASSERT_EQ(path_setfilemoddate("notes.txt", d_, date), 0);
    t_ptr_uint created = 1, modified = 1, accessed = 1, size = 1;
    ASSERT_EQ(path_getfiledatesandsize("notes.txt", d_, &created, &modified, &accessed, &size), 0);
    EXPECT_EQ(modified, date);
    EXPECT_EQ(size, 6u);
    // The creation and access times depend on when the test runs, so only a lower bound is
    // checked. A current Unix time left unconverted would be below the offset and fail.
    EXPECT_GT(created, FILEREF_1904_TO_1970);
    EXPECT_GT(accessed, FILEREF_1904_TO_1970);
    t_ptr_uint one = 0;
    EXPECT_EQ(path_getfilemoddate("notes.txt", d_, &one), 0);
    EXPECT_EQ(one, date);
    EXPECT_EQ(path_getfilesize("notes.txt", d_, &one), 0);
    EXPECT_EQ(one, 6u);
    EXPECT_EQ(path_getfilecreationdate("notes.txt", d_, &one), 0);
    // The single-value call must agree with the combined one.
    EXPECT_EQ(one, created);
    // Only the outputs given are written.
    EXPECT_EQ(path_getfiledatesandsize("notes.txt", d_, nullptr, nullptr, nullptr, &size), 0);
    EXPECT_EQ(size, 6u);
}

TEST_F(FileInfo, ModDateThroughALinkIsTheTargets)
{
    const t_ptr_uint date = 1200000000ull + FILEREF_1904_TO_1970;
    ASSERT_EQ(path_setfilemoddate("link.zzz", d_, date), 0);
    struct stat target;
    struct stat link;
    // stat follows the link and lstat reads the link itself, so the pair shows which of the two
    // was changed. Both give Unix time, hence no 1904 offset in the expected value.
    ASSERT_EQ(::stat(native("d/notes.txt").c_str(), &target), 0);
    ASSERT_EQ(::lstat(native("d/link.zzz").c_str(), &link), 0);
    EXPECT_EQ(target.st_mtime, 1200000000);
    EXPECT_NE(link.st_mtime, 1200000000);
}

TEST_F(FileInfo, DateFailuresClearTheOutputsAndTouchNothing)
{
    struct Case {
        const char* name;
        short path;
    };
    const Case cases[] = {{"none.txt", d_}, {"notes.txt", kVolume}, {"notes.txt", kNoFolder}};
    for (const Case& c : cases) {
        t_ptr_uint created = 1, modified = 1, accessed = 1, size = 1;
        EXPECT_EQ(path_getfiledatesandsize(c.name, c.path, &created, &modified, &accessed, &size), -1) << c.name;
        // The four values start at 1 and would sum to 4 if left alone; 0 means each was cleared.
        EXPECT_EQ(created + modified + accessed + size, 0u) << c.name;
        // The date passed is Unix time 0, well within 48 bits, so the refusal comes from the item
        // or folder.
        EXPECT_EQ(path_setfilemoddate(c.name, c.path, FILEREF_1904_TO_1970), -1) << c.name;
    }
    // Dates hold 48 bits: a larger value is refused and the file keeps its date.
    struct stat before;
    struct stat after;
    ASSERT_EQ(::stat(native("d/notes.txt").c_str(), &before), 0);
    // The largest date that fits is 2^48 - 1, so this is the first one refused. The cast comes
    // before the shift because shifting a plain int by 48 is undefined.
    EXPECT_EQ(path_setfilemoddate("notes.txt", d_, t_ptr_uint(1) << 48), -1);
    ASSERT_EQ(::stat(native("d/notes.txt").c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
}

TEST_F(FileInfo, NamesFolder)
{
    struct Case {
        const char* name;
        short path;
        short package;
        short result;
    };
    // A package argument of 1 makes a package count as no folder, which changes only the
    // doc.kivpat answer. Failures give 0 rather than -1, so a bad path looks the same as a file.
    const Case cases[] = {
        {"sub", d_, 0, 1},
        {"sub", d_, 1, 1},
        {"sublink", d_, 1, 1},
        {"doc.kivpat", d_, 0, 1},
        {"doc.kivpat", d_, 1, 0},
        {"notes.txt", d_, 0, 0},
        {"none", d_, 0, 0},
        {"sub", kVolume, 0, 0},
        {"sub", kNoFolder, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(path_namesfolder(c.path, c.name, c.package), c.result) << c.name << " package " << c.package;
}

TEST_F(FileInfo, NoFileHasAResourceFork)
{
    for (short path : {d_, kVolume}) {
        EXPECT_EQ(path_fileisresource("notes.txt", path), 0);
        // The handle is a non-null marker that is never dereferenced; it shows that the failing
        // call resets its output. It is set again before the next call for the same reason.
        t_filehandle fh = reinterpret_cast<t_filehandle>(1);
        EXPECT_EQ(path_openressysfile("notes.txt", path, &fh, 1), -1);
        EXPECT_EQ(fh, nullptr);
        fh = reinterpret_cast<t_filehandle>(1);
        EXPECT_EQ(path_createressysfile("new.txt", path, 0, &fh), -1);
        EXPECT_EQ(fh, nullptr);
        short refnum = 7;
        EXPECT_EQ(path_openresfile("notes.txt", path, &refnum, 1), -1);
        EXPECT_EQ(refnum, 0);
    }
    // Creating a resource fork makes no file either.
    EXPECT_FALSE(fs::exists(native("d/new.txt")));
}

}  // namespace
