// A box and its patcher both freed inside a typed call to the box: both frees wait for the call
// to return, and the box's own free then finds no patcher that is already gone.
#include <gtest/gtest.h>

#include <utility>

#include "objects/object_live.h"
#include "patcher/support/box_fixture.h"

namespace kiv::test {
namespace {

bool g_patcher_first = true;

// Frees the box's patcher and the box itself, in the order the test asks.
void tbox_free_both(tbox* x)
{
    object* patcher = x->b.b_patcher;
    if (g_patcher_first) {
        object_free(patcher);
        object_free(x);
    } else {
        object_free(x);
        object_free(patcher);
    }
}

using BoxFreeInSend = BoxTest;

TEST_F(BoxFreeInSend, BoxAndPatcherFreedInEitherOrder)
{
    class_addmethod(class_findbyname(sym("box"), sym("tbox")), kiv::objects::as_method(&tbox_free_both),
                    "free_both", 0);
    for (const bool patcher_first : {true, false}) {
        SCOPED_TRACE(patcher_first ? "patcher first" : "box first");
        g_patcher_first = patcher_first;
        tbox* b = box({});
        ASSERT_NE(b, nullptr);
        t_jpatcher* doomed = std::exchange(p, new_patcher());
        typedmess(b, sym("free_both"), 0, nullptr);
        EXPECT_FALSE(kiv::objects::live_object_contains(b));
        EXPECT_FALSE(kiv::objects::live_object_contains(doomed));
    }
}

}  // namespace
}  // namespace kiv::test
