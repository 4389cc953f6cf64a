// Externals loaded from several threads at once: the same bundle, good and broken.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "externals/external_internal.h"
#include "kernel/files/external_test_support.h"
#include "kernel/objects/started_kernel_support.h"
#include "kiv/kernel.h"

namespace {

using kiv::test::ConsoleLine;

std::vector<long> load_together(const char* file, short folder, const char* classname, int threads)
{
    std::vector<long> results(static_cast<size_t>(threads), 99);
    std::atomic<int> ready{0};
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t)
        running.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < threads) {
            }
            results[static_cast<size_t>(t)] = external_load(file, folder, gensym(classname));
        });
    for (std::thread& t : running)
        t.join();
    return results;
}

TEST(ExternalThreads, TheSameBundleFromSeveralThreadsAtOnce)
{
    kiv::test::StartedKernel kernel(KIV_TARGET_RUNTIME_APP | KIV_TARGET_RUNTIME);
    ASSERT_EQ(kernel.result, 0);
    kiv::test::ExternalsForgotten externals;
    kiv::test::ConsoleRecorder console;
    kiv::set_core_interface(&console);
    const short built = kiv::test::folder_id(kiv::test::built_bundles());
    ASSERT_NE(built, 0);

    EXPECT_EQ(load_together("hello.qvo", built, "hello", 4), std::vector<long>(4, 0));
    EXPECT_NE(class_getifloaded(gensym("box"), gensym("hello")), nullptr);
    for (const ConsoleLine& l : console.take())
        ADD_FAILURE() << l;

    EXPECT_EQ(load_together("noentry.qvo", built, "noentry", 4), std::vector<long>(4, -1));
    EXPECT_TRUE(kiv::files::external_loadfail_recorded(built, "noentry.qvo"));
    const std::vector<ConsoleLine> lines = console.take();
    EXPECT_GE(lines.size(), 1u);
    for (const ConsoleLine& l : lines)
        EXPECT_EQ(l, (ConsoleLine{1, "noentry: unable to load extern, object has no function named 'ext_main' or 'main'"}));
    kiv::set_core_interface(nullptr);
}

// How often the entry of the entrycount bundle has run in this process (0 before its load).
int entrycount_entries()
{
    const std::string file = kiv::test::built_bundles() + "/entrycount.qvo/Contents/Linux-x86_64/entrycount";
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return 0;
    auto entries = reinterpret_cast<int (*)()>(dlsym(handle, "entrycount_entries"));
    const int n = entries ? entries() : -1;
    dlclose(handle);
    return n;
}

// Loads that overlap one another open the bundle and run its entry once; each gets its result.
TEST(ExternalThreads, OverlappingLoadsOfOneBundleRunItsEntryOnce)
{
    kiv::test::StartedKernel kernel(KIV_TARGET_RUNTIME_APP | KIV_TARGET_RUNTIME);
    ASSERT_EQ(kernel.result, 0);
    kiv::test::ExternalsForgotten externals;
    kiv::test::ConsoleRecorder console;
    kiv::set_core_interface(&console);
    const short built = kiv::test::folder_id(kiv::test::built_bundles());
    ASSERT_NE(built, 0);

    const int before = entrycount_entries();
    EXPECT_EQ(load_together("entrycount.qvo", built, "entrycount", 4), std::vector<long>(4, 0));
    EXPECT_EQ(entrycount_entries() - before, 1);
    EXPECT_NE(class_getifloaded(gensym("box"), gensym("entrycount")), nullptr);
    for (const ConsoleLine& l : console.take())
        ADD_FAILURE() << l;
    kiv::set_core_interface(nullptr);
}

}  // namespace
