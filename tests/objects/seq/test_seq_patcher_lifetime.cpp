// A seq box and a patcher made by code, the patcher freed first: the seq neither lands in the
// patcher after it is made nor uses the patcher's scheduler once it is gone.
#include <gtest/gtest.h>

#include "objects/seq/seq_test_support.h"

namespace kiv::test {
namespace {

TEST(SeqPatcherLifetime, ASeqOutlivesAPatcherMadeBeforeIt)
{
    symbol* const bound = gensym("#P");
    for (const bool inside : {false, true}) {
        SCOPED_TRACE(inside ? "made while the patcher is bound" : "made after the patcher");
        void* const earlier = bound->binding;
        void* p = object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr);
        ASSERT_NE(p, nullptr);
        // Made outside a load, the patcher gives the earlier binding back.
        EXPECT_EQ(bound->binding, earlier);
        if (inside)
            bound->binding = static_cast<object*>(p);
        void* s = object_new_typed(gensym("box"), gensym("seq"), 0, nullptr);
        bound->binding = static_cast<object*>(earlier);
        ASSERT_NE(s, nullptr);
        send(s, "start");
        object_free(p);
        send(s, "stop");
        object_free(s);
    }
}

}  // namespace
}  // namespace kiv::test
