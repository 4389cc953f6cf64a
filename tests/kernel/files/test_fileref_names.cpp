// Item names as the file system has them: ":" and "\\" inside names, decomposed letters, and
// UTF-16 forms that have no UTF-8 or UTF-8 forms that have no UTF-16.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/fileref_internal.h"
#include "kernel/files/path_test_support.h"
#include "kiv/fileops.h"
#include "kiv/sysfile.h"
#include "kiv/sysmem.h"

namespace {

using kiv::test::folder_id;
namespace fs = std::filesystem;

class FileRefNames : public kiv::test::PathFixture {};

// Only "/" divides a native path: ":" and "\\" belong to the names of files and folders.
TEST_F(FileRefNames, ColonsAndBackslashesArePartOfNativeNames)
{
    fs::create_directories(native("t"));
    struct Case {
        const char* name;
        bool folder;
    };
    const Case cases[] = {{"12:30.txt", false}, {"g\\h.txt", false}, {"a:b", true}, {"e\\f", true}};
    for (const Case& c : cases) {
        if (c.folder)
            fs::create_directory(native(std::string("t/") + c.name));
        else
            kiv::test::write_file(native(std::string("t/") + c.name), "x");
    }
    const short t = folder_id(native("t"));
    for (const Case& c : cases) {
        const std::string full = native(std::string("t/") + c.name);
        t_fileref ref;
        ASSERT_EQ(fileref_frompath(&ref, 0, full.c_str()), 0) << c.name;
        EXPECT_STREQ(ref.name->name, c.name);
        ASSERT_EQ(fileref_frompath(&ref, t, c.name), 0) << c.name;
        EXPECT_STREQ(ref.name->name, c.name);
        // The name read back from the reference alone.
        ref.name = nullptr;
        char name[MAX_FILENAME_CHARS] = "";
        fileref_getname(&ref, name);
        EXPECT_STREQ(name, c.name);

        t_pathobject obj;
        char filename[MAX_FILENAME_CHARS] = "junk";
        ASSERT_EQ(pathobject_parse(full.c_str(), &obj, filename, 0), 0) << c.name;
        EXPECT_EQ(std::string(obj.name), c.folder ? full : native("t")) << c.name;
        EXPECT_STREQ(filename, c.folder ? "" : c.name);
        if (c.folder) {
            ASSERT_EQ(pathobject_getname(&obj, name), 0);
            EXPECT_STREQ(name, c.name);
            continue;
        }
        t_filehandle fh = nullptr;
        ASSERT_EQ(path_opensysfile(c.name, t, &fh, PATH_READ_PERM), 0) << c.name;
        short path = 0;
        EXPECT_EQ(path_infoforopensysfile(fh, filename, &path), 0) << c.name;
        EXPECT_STREQ(filename, c.name);
        EXPECT_EQ(path, t) << c.name;
        sysfile_close(fh);
    }
}

// A name is looked up as written first: a decomposed name on disk is found by its own form,
// and a composed one still by its decomposed spelling, in the folder part too.
TEST_F(FileRefNames, NamesAreFoundInTheFormTheyWereMadeIn)
{
    const std::string decomposed = "cafe\xcc\x81.txt";
    const std::string composed = "n\xc3\xa9";
    const std::string composed_spelt_decomposed = "ne\xcc\x81";
    fs::create_directories(native("t/" + composed));
    kiv::test::write_file(native("t/" + decomposed), "x");
    kiv::test::write_file(native("t/" + composed + ".txt"), "x");
    kiv::test::write_file(native("t/" + composed + "/f.txt"), "x");
    struct Case {
        std::string asked;
        std::string folder;
        std::string name;
    };
    const Case cases[] = {
        {decomposed, "t", decomposed},
        {composed_spelt_decomposed + ".txt", "t", composed + ".txt"},
        {composed_spelt_decomposed + "/f.txt", "t/" + composed, "f.txt"},
    };
    for (const Case& c : cases) {
        const std::string asked = kernel("t/" + c.asked);
        t_fileref ref;
        ASSERT_EQ(fileref_frompath(&ref, 0, asked.c_str()), 0) << c.asked;
        EXPECT_EQ(std::string(ref.ref.path), native(c.folder + "/" + c.name));
        short path = 0;
        char filename[MAX_FILENAME_CHARS] = "";
        ASSERT_EQ(path_frompathname(asked.c_str(), &path, filename), 0) << c.asked;
        EXPECT_EQ(path, folder_id(native(c.folder))) << c.asked;
        EXPECT_EQ(filename, c.name);
    }
}

TEST_F(FileRefNames, TextWithoutAConversionIsRefused)
{
    fs::create_directories(native("t"));
    // What an unpaired surrogate would turn into.
    kiv::test::write_file(native("t/\xef\xbf\xbd"), "x");
    const std::string smile = "\xf0\x9f\x98\x80";
    kiv::test::write_file(native("t/" + smile), "x");
    const short t = folder_id(native("t"));
    const std::string base = native("t/");
    struct Case {
        std::vector<unsigned short> tail;
        short result;
    };
    const Case cases[] = {
        {{0xD83D, 0xDE00}, 0},        // a pair
        {{0xD800}, -1},               // a high surrogate at the end
        {{0xD800, 'x'}, -1},          // a high surrogate before a letter
        {{0xDC00}, -1},               // a low surrogate alone
        {{0xDE00, 0xD83D}, -1},       // a pair the wrong way round
    };
    for (const Case& c : cases) {
        std::vector<unsigned short> units(base.begin(), base.end());
        units.insert(units.end(), c.tail.begin(), c.tail.end());
        units.push_back(0);
        for (short existing : {short(1), short(0)}) {
            short path = 0;
            char filename[MAX_FILENAME_CHARS] = "";
            EXPECT_EQ(path_fromunicodepathname(units.data(), &path, filename, existing), c.result)
                << std::hex << c.tail[0] << " existing " << existing;
            if (c.result == 0) {
                EXPECT_EQ(path, t);
                EXPECT_EQ(filename, smile);
            }
        }
    }
    // A folder whose name is no UTF-8 has no UTF-16 name.
    fs::create_directories(native("t/bad\xff"));
    kiv::test::write_file(native("t/bad\xff/f"), "x");
    const short bad = folder_id(native("t/bad\xff"));
    ASSERT_NE(bad, 0);
    unsigned short* units = nullptr;
    long length = 0;
    EXPECT_EQ(path_topotentialunicodename(bad, "f", &units, &length), -1);
    EXPECT_EQ(units, nullptr);
}

}  // namespace
