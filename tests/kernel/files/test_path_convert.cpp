// Conversions between path ids with file names and full path names.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "files/fileref_internal.h"
#include "kernel/files/path_test_support.h"
#include "kiv/fileops.h"
#include "kiv/sysfile.h"
#include "kiv/sysmem.h"

namespace {

using kiv::test::folder_id;
namespace fs = std::filesystem;

class PathConvert : public kiv::test::PathFixture {};

// An existing file converts in each form, and an empty name stands for the folder itself. The
// missing file shows where the functions differ: some refuse it, others build the name it would
// have.
TEST_F(PathConvert, ExistingAndPotentialNames)
{
    fs::create_directories(native("t/sub"));
    kiv::test::write_file(native("t/here.txt"), "x");
    const short t = folder_id(native("t"));
    char out[MAX_PATH_CHARS];
    ASSERT_EQ(path_topathname(t, "here.txt", out), 0);
    EXPECT_EQ(std::string(out), kernel("t/here.txt"));
    ASSERT_EQ(path_topathname(t, "", out), 0);
    EXPECT_EQ(std::string(out), kernel("t"));
    // A missing file has a system path but no path name.
    EXPECT_EQ(path_topathname(t, "missing.txt", out), -1);
    ASSERT_EQ(path_toabsolutesystempath(t, "missing.txt", out), 0);
    EXPECT_EQ(std::string(out), native("t/missing.txt"));
    EXPECT_EQ(path_toabsoluteplatformpath(t, "missing.txt", out, 0), -1);
    // The last argument decides about missing files: with 0 the call above fails, with 1 the name
    // is built.
    ASSERT_EQ(path_toabsoluteplatformpath(t, "missing.txt", out, 1), 0);
    EXPECT_EQ(std::string(out), native("t/missing.txt"));
    // Collective volumes and unknown ids have neither.
    for (short path : {short(1), short(12), kiv::test::unknown_folder_id()}) {
        EXPECT_EQ(path_topathname(path, "here.txt", out), -1) << path;
        EXPECT_EQ(path_toabsolutesystempath(path, "here.txt", out), -1) << path;
    }
}

// Each name is split twice, once as an existing item and once as one that may still be created.
// The two differ where the parent folder exists but the last component does not, as for
// "t/new.txt".
TEST_F(PathConvert, PathNamesSplitIntoFolderIdAndName)
{
    fs::create_directories(native("t/sub"));
    kiv::test::write_file(native("t/here.txt"), "x");
    const short t = folder_id(native("t"));
    const short sub = folder_id(native("t/sub"));
    // Also a folder on disk, yet "t/x.qvo" splits into t and "x.qvo" like a file, while "t/sub"
    // gives the id of sub and an empty name. It can still be the parent of a new item.
    fs::create_directories(native("t/x.qvo"));
    const short pkg = folder_id(native("t/x.qvo"));
    const short root = folder_id("/");
    // The colon in the file name must not be read as the end of a volume name.
    kiv::test::write_file(native("t/c:d.txt"), "x");
    struct Case {
        std::string name;
        short existing_result;
        short potential_result;
        short path;
        std::string filename;
    };
    const Case cases[] = {
        {kernel("t/here.txt"), 0, 0, t, "here.txt"},
        {kernel("t/x.qvo"), 0, 0, t, "x.qvo"},
        {kernel("t/sub"), 0, 0, sub, ""},
        {native("t/sub/"), 0, 0, sub, ""},
        {kernel("t/new.txt"), -1, 0, t, "new.txt"},
        {native("t/sub/new.txt"), -1, 0, sub, "new.txt"},
        {kernel("t/x.qvo/new.txt"), -1, 0, pkg, "new.txt"},
        {"/kiv-no-such-item.txt", -1, 0, root, "kiv-no-such-item.txt"},
        {native("t/c:d.txt"), 0, 0, t, "c:d.txt"},
        {kernel("t/nofolder/new.txt"), -1, -1, 0, ""},
        // A file cannot hold a new item.
        {kernel("t/here.txt/new.txt"), -1, -1, 0, ""},
        {"", -1, -1, 0, ""},
        {kernel("t/" + std::string(3000, 'a')), -1, -1, 0, ""},
        {kernel("t/" + std::string(1000, 'a') + "/" + std::string(1000, 'b') + "/new.txt"), -1, -1, 0, ""},
    };
    for (const Case& c : cases) {
        for (bool potential : {false, true}) {
            short path = 0;
            char filename[MAX_FILENAME_CHARS] = "";
            const short r = potential ? path_frompotentialpathname(c.name.c_str(), &path, filename)
                                      : path_frompathname(c.name.c_str(), &path, filename);
            const short expected = potential ? c.potential_result : c.existing_result;
            EXPECT_EQ(r, expected) << c.name << " potential " << potential;
            // Path and filename are compared just for successful splits; nothing is required of
            // them after a failure.
            if (r == 0 && expected == 0) {
                EXPECT_EQ(path, c.path) << c.name;
                EXPECT_EQ(filename, c.filename) << c.name;
            }
        }
    }
}

// The two bytes c3 a9 become the single unit 0xe9, so the unit count is one less than the byte
// count. The name ends in that unit and ".txt", which puts it five from the end.
TEST_F(PathConvert, UnicodeNamesRoundTrip)
{
    fs::create_directories(native("t"));
    const std::string name = "caf\xc3\xa9.txt";
    kiv::test::write_file(native("t/" + name), "x");
    const short t = folder_id(native("t"));
    unsigned short* units = nullptr;
    long length = 0;
    ASSERT_EQ(path_topotentialunicodename(t, name.c_str(), &units, &length), 0);
    const std::string expected = native("t/" + name);
    EXPECT_EQ(length, static_cast<long>(expected.size()) - 1);
    EXPECT_EQ(units[length - 5], 0xe9);
    short path = 0;
    char filename[MAX_FILENAME_CHARS];
    ASSERT_EQ(path_fromunicodepathname(units, &path, filename, 1), 0);
    EXPECT_EQ(path, t);
    EXPECT_EQ(filename, name);
    // The name buffer was allocated by the conversion and belongs to the caller, who frees it with
    // sysmem_freeptr.
    sysmem_freeptr(units);
    // A missing file is refused here, and so is a null place for the result.
    EXPECT_EQ(path_topotentialunicodename(t, "missing", &units, &length), -1);
    EXPECT_EQ(path_topotentialunicodename(t, name.c_str(), nullptr, &length), -1);
}

// The name is asked of the open handle and not remembered from the call that opened it: once the
// file is removed, the same handle, still open, has no answer.
TEST_F(PathConvert, OpenFilesTellTheirNameAndFolder)
{
    fs::create_directories(native("t"));
    kiv::test::write_file(native("t/open.txt"), "x");
    const short t = folder_id(native("t"));
    t_filehandle fh = nullptr;
    ASSERT_EQ(path_opensysfile("open.txt", t, &fh, PATH_READ_PERM), 0);
    char filename[MAX_FILENAME_CHARS] = "";
    short path = 0;
    ASSERT_EQ(path_infoforopensysfile(fh, filename, &path), 0);
    EXPECT_STREQ(filename, "open.txt");
    EXPECT_EQ(path, t);
    // A deleted file is at no path any more.
    fs::remove(native("t/open.txt"));
    EXPECT_EQ(path_infoforopensysfile(fh, filename, &path), -1);
    sysfile_close(fh);
    // Nor is memory.
    char bytes[4] = "abc";
    // A handle over three bytes of memory is valid for reading but has no folder or name to
    // report.
    ASSERT_EQ(sysfile_openptrsize(bytes, 3, 0, &fh), 0);
    EXPECT_EQ(path_infoforopensysfile(fh, filename, &path), -1);
    sysfile_close(fh);
    EXPECT_EQ(path_infoforopensysfile(nullptr, filename, &path), -1);
}

TEST_F(PathConvert, CollectiveVolumesAskTheCollectiveLayer)
{
    // Start values that differ from what the hook writes, so the checks below cannot pass on
    // leftovers.
    short path = 7;
    char name[MAX_FILENAME_CHARS] = "junk";
    EXPECT_EQ(path_collpathnamefrompath(12, &path, name), -1);
    kiv::files::FileRefHooks hooks;
    // Knows volume 12 and refuses others with -1. The folder it writes is also -1, which must
    // reach the caller as a path id and not be taken for an error.
    hooks.collective_file = [](short volume, short* folder, char* file) -> short {
        if (volume != 12)
            return -1;
        *folder = -1;
        std::strcpy(file, "c.kvx");
        return 0;
    };
    kiv::files::set_fileref_hooks(&hooks);
    // The same call failed before the hook was installed, so the answer comes from the hook.
    EXPECT_EQ(path_collpathnamefrompath(12, &path, name), 0);
    EXPECT_EQ(path, -1);
    EXPECT_STREQ(name, "c.kvx");
    EXPECT_EQ(path_collpathnamefrompath(13, &path, name), -1);
    // hooks is a local variable, so it is withdrawn before the test returns.
    kiv::files::set_fileref_hooks(nullptr);
}

}  // namespace
