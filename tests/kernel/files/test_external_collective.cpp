// An external held in a collective: the collectives' offer rebuilds its bundle and the real
// loader enters it, with no hook in the way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/collective/collective_test_support.h"
#include "kernel/files/external_test_support.h"
#include "kiv/collective.h"
#include "kiv/kernel.h"

namespace {

using kiv::test::ConsoleLine;
using kiv::test::fcc;

TEST(ExternalCollective, AnExternalInAnOpenCollectiveLoadsThroughTheRealLoader)
{
    kiv::test::StartedKernel kernel(KIV_TARGET_EDITOR);
    ASSERT_EQ(kernel.result, 0);
    kiv::test::ExternalsForgotten externals;
    kiv::test::ConsoleRecorder console;
    kiv::set_core_interface(&console);
    kiv::test::TempFolder tmp;
    const std::string bundle = kiv::test::built_bundles() + "/hello.qvo/Contents";
    const std::string code = kiv::test::read_file(bundle + "/Linux-x86_64/hello");
    // Without the built external the collective would hold empty code, and the load below would
    // fail for a reason that has nothing to do with collectives.
    ASSERT_FALSE(code.empty());
    // One bundle is spread over three entries: hello.qvo carries the external's type with only "x"
    // as its data, while the code and the Info.plist are entries of their own under hello/. The
    // load succeeds only if these are put together again.
    kiv::test::write_bytes(tmp.file("ext.qvf"),
                           kiv::test::collective_bytes({{"hello.qvo", fcc("iLaX"), "x"},
                                                        {"hello/executable", fcc("BINA"), code},
                                                        {"hello/plist", fcc("TEXT"), kiv::test::read_file(bundle + "/Info.plist")}}));
    const short folder = kiv::test::folder_id(tmp.path());
    t_xpcoll* x = xpcoll_open("ext.qvf", folder, fcc("qv@c"), 0, 0, nullptr);
    ASSERT_NE(x, nullptr);
    // The collective's volume number stands where external_load otherwise takes a folder's id,
    // which is how the loads below are directed into the collective.
    const short volume = xpcoll_getvol(x);

    // Not in the collective: no bundle of that name on the volume either.
    EXPECT_EQ(external_load("absent.qvo", volume, gensym("absent")), -1);
    EXPECT_EQ(external_load("hello.qvo", volume, gensym("hello")), 0);
    kivclass* c = class_getifloaded(gensym("box"), gensym("hello"));
    ASSERT_NE(c, nullptr);
    // The class keeps the folder it was loaded from, so its path shows which copy was entered: the
    // one rebuilt under the shared temporary folder, not the one in the build folder. rfind with
    // position 0 can match only at the start, so a result of 0 means that the path begins with
    // that folder.
    char rebuilt[MAX_PATH_CHARS];
    char shared[MAX_PATH_CHARS];
    ASSERT_EQ(path_toabsolutesystempath(class_getpath(c), "", rebuilt), 0);
    ASSERT_EQ(path_toabsolutesystempath(xpcoll_sharedtempfolder(), "", shared), 0);
    EXPECT_EQ(std::string(rebuilt).rfind(shared, 0), 0u) << rebuilt << " lies in " << shared;
    // Covers both loads: the absent name failed without a line, and hello loaded without one.
    EXPECT_EQ(console.take(), std::vector<ConsoleLine>{});
    xpcoll_free(x);
    kiv::set_core_interface(nullptr);
}

}  // namespace
