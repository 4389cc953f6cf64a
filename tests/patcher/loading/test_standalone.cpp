// Standalone detection: a collective named like the executable in "resources" beside it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "kiv/fileformat.h"
#include "kiv/jloading.h"
#include "patcher/support/patcher_layer.h"

namespace kiv::test {
namespace {

namespace fs = std::filesystem;

fs::path executable()
{
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    exe[n > 0 ? n : 0] = 0;
    return exe;
}

// Found, and taken once: a collective that goes later does not change the answer. Run in a
// child process, so that the answer kept is not this process's.
int found_once(const fs::path& collective, const fs::path& resources, bool made_folder)
{
    std::ofstream(collective) << "not a collective";
    const short first = single_check();
    fs::remove(collective);
    if (made_folder)
        fs::remove(resources);
    const short again = single_check();
    // Once recorded as standalone, the collective it named is opened (here it is gone: none).
    single_open();
    const bool opened = single_checkappforfiles() != nullptr;
    return first == 1 && again == 1 && !opened ? 0 : 1;
}

TEST(Standalone, ACollectiveNamedLikeTheProgramBesideItIsFoundOnce)
{
    // The child runs the test again from the start: a fork of this process, whose layer
    // threads may hold locks, could wait for ever.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    PatcherLayer layer;
    symbol* suffixes[64] = {};
    long count = 0;
    fileformat_typetosuffix(0x71764063 /* qv@c */, suffixes, &count);
    ASSERT_GE(count, 1);
    const std::string suffix = suffixes[0]->name;
    const fs::path resources = executable().parent_path() / "resources";
    const fs::path collective = resources / (executable().filename().string() + suffix);
    ASSERT_FALSE(fs::exists(collective));
    const bool made_folder = fs::create_directory(resources);
    EXPECT_EXIT(std::exit(found_once(collective, resources, made_folder)), ::testing::ExitedWithCode(0), "");
    fs::remove(collective);
    if (made_folder)
        fs::remove(resources);
}

}  // namespace
}  // namespace kiv::test
