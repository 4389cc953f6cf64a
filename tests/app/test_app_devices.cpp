// The application object's device messages: writing a device file from a saved patcher, and
// the version check of a device being loaded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "appobject/app_object.h"
#include "kiv/atom.h"
#include "kiv/fileref.h"
#include "kiv/jdevicefile.h"
#include "kiv/object.h"
#include "kiv/strutil.h"
#include "kiv/symbol.h"
#include "shell/startup.h"

namespace {

namespace fs = std::filesystem;

// Lowest byte first, whatever the machine's own order: 4 becomes the bytes 4, 0, 0, 0.
std::string le32(uint32_t n)
{
    std::string b;
    for (int i = 0; i < 4; ++i)
        b += static_cast<char>((n >> (8 * i)) & 0xFF);
    return b;
}

class AppDevices : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/kiv_appdev_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        char name[MAX_FILENAME_CHARS];
        // Turns the path into the short folder number that the device message takes in place of a
        // path.
        ASSERT_EQ(path_frompathname(dir.c_str(), &folder, name), 0);
    }
    void TearDown() override
    {
        fs::remove_all(dir);
        kiv::app::stop_layers();
    }
    std::string dir;
    short folder = 0;
};

TEST_F(AppDevices, MakeaqvdWritesKindNoteAndPatcherBlocks)
{
    const std::string patcher = R"({"patcher": {"boxes": []}})";
    std::ofstream(fs::path(dir) / "dev.kivpat", std::ios::binary) << patcher;
    // The arguments are the device's kind, the patcher's file name, its folder number and a note.
    atom av[4];
    atom_setsym(av, gensym("notealgorithm_transformation"));
    atom_setsym(av + 1, gensym("dev.kivpat"));
    atom_setlong(av + 2, folder);
    atom_setsym(av + 3, gensym("hi"));
    object_method_typed(kiv::app::app_object(), gensym("makeaqvd"), 4, av, nullptr);
    // The device lands beside the patcher, under the same name with another extension.
    std::ifstream in(fs::path(dir) / "dev.aqvd", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // Each block is a four-letter tag, a length and its bytes. The note's length counts its
    // closing zero, so "hi" takes 3 bytes; the patcher's text is copied unchanged without one.
    EXPECT_EQ(bytes, "reda" + le32(4) + "natt" + "anno" + le32(3) + std::string("hi", 3) + "ptch" +
                         le32(static_cast<uint32_t>(patcher.size())) + patcher);
}

TEST_F(AppDevices, CheckpatcherversionAnswersZeroForAnyVersion)
{
    // Bits 8 to 11 of the version hold the major number, so it is at most 15 and 99 is beyond it.
    const int major = (kivversion() >> 8) & 0xF;
    for (t_atom_long m : {t_atom_long(major), t_atom_long(major + 1), t_atom_long(99)}) {
        // The untyped call passes and returns pointer-sized values, so the numbers are cast both
        // ways.
        const auto answer = reinterpret_cast<t_atom_long>(
            object_method(kiv::app::app_object(), gensym("checkpatcherversion"), reinterpret_cast<void*>(m),
                          reinterpret_cast<void*>(t_atom_long(0)), reinterpret_cast<void*>(t_atom_long(0))));
        EXPECT_EQ(answer, 0) << m;
    }
}

}  // namespace
