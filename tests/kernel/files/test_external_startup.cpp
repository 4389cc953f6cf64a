// Class lookup loads externals once the kernel has started: class_load reaches the external
// loader through the file lookup, and a class name is never taken as a path.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "externals/external_internal.h"
#include "kernel/files/external_test_support.h"
#include "kernel/objects/started_kernel_support.h"
#include "kiv/core.h"
#include "kiv/kernel.h"

namespace {

using kiv::test::ConsoleLine;

std::vector<std::string> g_asked;
short g_folder = 0;

// Finds "<name>.qvo" in the built bundles' folder.
long find_built(symbol* classname, char* filename, short* path)
{
    g_asked.push_back(classname->name);
    std::strcpy(filename, (std::string(classname->name) + ".qvo").c_str());
    *path = g_folder;
    return 0;
}

TEST(ExternalStartup, ClassLookupLoadsTheExternalThatTheFileLookupFinds)
{
    kiv::test::StartedKernel kernel(KIV_TARGET_RUNTIME_APP | KIV_TARGET_RUNTIME);
    ASSERT_EQ(kernel.result, 0);
    kiv::test::ExternalsForgotten externals;
    g_asked.clear();
    kiv::test::ConsoleRecorder console;
    kiv::set_core_interface(&console);
    g_folder = kiv::test::folder_id(kiv::test::built_bundles());
    ASSERT_NE(g_folder, 0);

    // The search path has no file for a name that nothing provides: nothing is loaded.
    EXPECT_EQ(class_findbyname(gensym("box"), gensym("nosuchexternal")), nullptr);
    EXPECT_EQ(class_load(gensym("nosuchexternal")), -1);

    kiv::files::external_set_file_lookup(&find_built);
    for (const char* path_like : {"/tmp/hello", "root:/hello", "a\\hello", ""})
        EXPECT_EQ(class_findbyname(gensym("box"), gensym(path_like)), nullptr) << path_like;
    EXPECT_TRUE(g_asked.empty()) << "a name holding a separator is never looked up";

    kivclass* c = class_findbyname(gensym("box"), gensym("hello"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->name, gensym("hello"));
    EXPECT_EQ(class_getpath(c), g_folder);
    EXPECT_EQ(g_asked, std::vector<std::string>{"hello"});
    EXPECT_EQ(class_findbyname(gensym("box"), gensym("hello")), c) << "loaded once";
    EXPECT_EQ(g_asked.size(), 1u);

    // A lookup that finds a file that is no external loads nothing.
    EXPECT_EQ(class_findbyname(gensym("box"), gensym("absent")), nullptr);
    EXPECT_EQ(console.take(), std::vector<ConsoleLine>{});
    kiv::files::external_set_file_lookup(nullptr);
    kiv::set_core_interface(nullptr);
}

}  // namespace
