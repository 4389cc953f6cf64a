// The patcher layer comes up after the kernel as the program starts it.
#include "kiv/class.h"
#include "kiv/core.h"
#include "kiv/jpatcher.h"
#include "kiv/kernel.h"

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
