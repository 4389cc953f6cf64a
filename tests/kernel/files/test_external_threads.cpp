// Externals loaded from several threads at once: the same bundle, good and broken, under the
// same and other target flags, and bundles whose entries load each other.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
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

const std::string kEntrycountCode = "/entrycount.qvo/Contents/Linux-x86_64/entrycount";

// How often the entry of the entrycount bundle in the folder has run in this process (0 before
// its load).
int entrycount_entries(const std::string& folder = kiv::test::built_bundles())
{
    const std::string file = folder + kEntrycountCode;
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

// Loaders with other target flags than the load under way get a load under their own: here the
// security step, which the first load skipped, refuses the bundle.
TEST(ExternalThreads, ALoaderAskingWithOtherFlagsGetsALoadUnderItsOwn)
{
    kiv::test::StartedKernel kernel(KIV_TARGET_RUNTIME_APP | KIV_TARGET_RUNTIME);
    ASSERT_EQ(kernel.result, 0);
    kiv::test::ExternalsForgotten externals;
    kiv::test::ConsoleRecorder console;
    kiv::set_core_interface(&console);
    kiv::files::external_set_validity_check([](const kiv::files::ExternalBundle&, bool* quarantined) {
        *quarantined = false;
        return false;
    });
    // A copy outside the support folder, where the security step applies.
    kiv::test::TempFolder tmp;
    kiv::test::make_bundle(tmp.path(), "entrycount", ".qvo", "iLaX",
                           kiv::test::read_file(kiv::test::built_bundles() + kEntrycountCode));
    const short made = kiv::test::folder_id(tmp.path());
    ASSERT_NE(made, 0);

    long runtime_result = 99;
    long editor_result = 99;
    std::thread runtime([&] {
        runtime_result = kiv::files::external_bundleload_flags("entrycount.qvo", "entrycount", made,
                                                               KIV_TARGET_RUNTIME_APP | KIV_TARGET_RUNTIME);
    });
    // The editor's load comes while the runtime's entry runs.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (entrycount_entries(tmp.path()) == 0 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(entrycount_entries(tmp.path()), 1);
    std::thread editor([&] {
        editor_result = kiv::files::external_bundleload_flags("entrycount.qvo", "entrycount", made, KIV_TARGET_EDITOR);
    });
    runtime.join();
    editor.join();
    EXPECT_EQ(runtime_result, 0);
    EXPECT_EQ(editor_result, -1);
    EXPECT_EQ(entrycount_entries(tmp.path()), 1);
    EXPECT_EQ(console.take(),
              (std::vector<ConsoleLine>{{1, "entrycount: cannot be loaded due to system security policy"}}));
    kiv::files::external_set_validity_check(nullptr);
    kiv::set_core_interface(nullptr);
}

// The file lookup of the mutual externals, "<name>.qvo" among the built bundles, answered once
// both threads have asked: each entry then asks for the other's class while the other's load
// is under way.
struct MutualLookup {
    std::mutex lock;
    std::condition_variable asked;
    int count = 0;
    short folder = 0;
};
MutualLookup g_mutual;

long find_mutual(symbol* classname, char* filename, short* path)
{
    {
        std::unique_lock hold(g_mutual.lock);
        ++g_mutual.count;
        g_mutual.asked.notify_all();
        g_mutual.asked.wait_for(hold, std::chrono::seconds(20), [] { return g_mutual.count >= 2; });
    }
    std::strcpy(filename, (std::string(classname->name) + ".qvo").c_str());
    *path = g_mutual.folder;
    return 0;
}

// Two bundles whose entries load each other, loaded from two threads at once: neither waits for
// the other for ever. The load that would wait for its own thread is refused with a line; both
// bundles load and register their classes.
TEST(ExternalThreads, BundlesWhoseEntriesLoadEachOtherFromTwoThreadsBothLoad)
{
    kiv::test::StartedKernel kernel(KIV_TARGET_RUNTIME_APP | KIV_TARGET_RUNTIME);
    ASSERT_EQ(kernel.result, 0);
    kiv::test::ExternalsForgotten externals;
    kiv::test::ConsoleRecorder console;
    kiv::set_core_interface(&console);
    g_mutual.folder = kiv::test::folder_id(kiv::test::built_bundles());
    ASSERT_NE(g_mutual.folder, 0);
    g_mutual.count = 0;
    kiv::files::external_set_file_lookup(&find_mutual);

    std::mutex lock;
    std::condition_variable ended;
    int finished = 0;
    long results[2] = {99, 99};
    std::vector<std::thread> loads;
    for (int t = 0; t < 2; ++t)
        loads.emplace_back([&, t] {
            const char* name = t == 0 ? "mutuala" : "mutualb";
            const long result = external_load((std::string(name) + ".qvo").c_str(), g_mutual.folder, gensym(name));
            std::lock_guard hold(lock);
            results[t] = result;
            ++finished;
            ended.notify_all();
        });
    {
        std::unique_lock hold(lock);
        if (!ended.wait_for(hold, std::chrono::seconds(60), [&] { return finished == 2; })) {
            // The loads wait for each other: nothing can end them.
            std::fprintf(stderr, "the loads of two bundles whose entries load each other never ended\n");
            std::fflush(stderr);
            std::_Exit(1);
        }
    }
    for (std::thread& t : loads)
        t.join();
    EXPECT_EQ(results[0], 0);
    EXPECT_EQ(results[1], 0);
    EXPECT_NE(class_getifloaded(gensym("box"), gensym("mutuala")), nullptr);
    EXPECT_NE(class_getifloaded(gensym("box"), gensym("mutualb")), nullptr);
    EXPECT_FALSE(kiv::files::external_loadfail_recorded(g_mutual.folder, "mutuala.qvo"));
    EXPECT_FALSE(kiv::files::external_loadfail_recorded(g_mutual.folder, "mutualb.qvo"));
    const std::vector<ConsoleLine> lines = console.take();
    ASSERT_EQ(lines.size(), 1u);
    const std::string why = ": cannot be loaded here: its load on another thread waits for a load on this one";
    EXPECT_TRUE(lines[0] == (ConsoleLine{1, "mutuala" + why}) || lines[0] == (ConsoleLine{1, "mutualb" + why})) << lines[0];
    kiv::files::external_set_file_lookup(nullptr);
    kiv::set_core_interface(nullptr);
}

}  // namespace
