// The patcher layer comes up after the kernel as the program starts it; in a runtime (a target
// the process keeps once started) patchers stay locked.
#include "kiv/class.h"
#include "kiv/core.h"
#include "kiv/jpatcher.h"
#include "kiv/kernel.h"
#include "patcher/support/patcher_layer.h"

namespace {

using namespace kiv::test;

// Runs first in its process (fresh_process.txt): no patcher class is registered yet.
TEST(PatcherStartup, RegistersThePatcherClassAfterTheKernel)
{
    ASSERT_EQ(kiv_core_init(KIV_TARGET_RUNTIME_APP | KIV_TARGET_RUNTIME), 0);
    EXPECT_EQ(class_findbyname(gensym("nobox"), gensym("jpatcher")), nullptr);
    ASSERT_EQ(kiv_patcher_init(), 0);
    EXPECT_NE(class_findbyname(gensym("nobox"), gensym("jpatcher")), nullptr);
    EXPECT_EQ(kiv_patcher_init(), 0);
    obex_shutdown();
    kiv_core_deinit();
}

TEST(PatcherRuntime, KeepsThePatcherLocked)
{
    PatcherLayer layer(KIV_TARGET_RUNTIME_APP | KIV_TARGET_RUNTIME);
    t_jpatcher* p = new_patcher();
    EXPECT_EQ(object_attr_setlong(p, sym("locked"), 0), 0);
    EXPECT_NE(object_attr_getlong(p, sym("locked")), 0);
    EXPECT_FALSE(object_attr_usercanset(p, sym("locked")));
    object_free(p);
}

}  // namespace
