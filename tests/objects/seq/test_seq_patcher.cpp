// Sequencers made in code next to a patcher made in code.
#include <gtest/gtest.h>

#include "kiv/jpatcher.h"
#include "kiv/patcher.h"
#include "kiv/sched.h"
#include "objects/objects_test_support.h"

namespace kiv::test {
namespace {

// A patcher made by code leaves no binding behind: the sequencer and follower made after it are
// in no patcher, run on the global scheduler and outlive the patcher without reading it.
TEST(SeqAfterAPatcherMadeInCode, TakesNothingFromItAndOutlivesIt)
{
    ASSERT_EQ(kiv_patcher_init(), 0);
    for (const char* name : {"seq", "follow"}) {
        SCOPED_TRACE(name);
        void* patcher = object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr);
        ASSERT_NE(patcher, nullptr);
        void* x = make_box(name, "");
        ASSERT_NE(x, nullptr);
        // Playing asks for the box's scheduler while the patcher is there.
        object_method_long(x, gensym("int"), 1, nullptr);
        EXPECT_EQ(scheduler_fromobject(x), scheduler_getglobal());
        object_free(patcher);
        EXPECT_EQ(object_top_patcher(x), nullptr);
        object_free(x);
    }
}

}  // namespace
}  // namespace kiv::test
