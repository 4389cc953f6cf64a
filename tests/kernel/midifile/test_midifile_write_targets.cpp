// Where "write" puts the file: through symbolic links, and under the longest names a folder
// takes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "midifile_support.h"

namespace {

using namespace kiv::test;
namespace fs = std::filesystem;

TEST_F(MidiFileTest, WritesReplaceTheFileALinkLeadsTo)
{
    struct Case {
        const char* name;
        const char* link_to;  // relative to the folder
        const char* target;   // the file that receives the bytes
        bool target_existed;
    };
    const Case cases[] = {
        {"link to a file", "real.mid", "real.mid", true},
        {"link to a link", "hop.mid", "real.mid", true},
        {"link to a missing file", "later.mid", "later.mid", false},
    };
    add({0x90, 0x3C, 0x64}, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(native("link.mid"));
        fs::remove(native("hop.mid"));
        fs::remove(native(c.target));
        if (c.target_existed)
            write_file(native(c.target), "old");
        fs::create_symlink("real.mid", native("hop.mid"));
        fs::create_symlink(c.link_to, native("link.mid"));
        ASSERT_EQ(jmidifile_write(x, "link.mid", folder, 0), 0);
        EXPECT_TRUE(fs::is_symlink(native("link.mid")));
        EXPECT_EQ(read_back(read_file(native(c.target))).format, 0);
    }
}

TEST_F(MidiFileTest, WritesTakeNamesUpToTheLongestAFolderHolds)
{
    add({0x90, 0x3C, 0x64}, 0);
    const std::string name = std::string(251, 'n') + ".mid";
    ASSERT_EQ(jmidifile_write(x, name.c_str(), folder, 0), 0);
    EXPECT_EQ(read_back(read_file(native(name))).format, 0);
    // Written twice: the second replaces the first.
    ASSERT_EQ(jmidifile_write(x, name.c_str(), folder, 1), 0);
    EXPECT_EQ(read_back(read_file(native(name))).format, 1);
}

}  // namespace
