// Legacy text that is malformed or cut short: it makes what it can, answers nothing where a
// message makes nothing, and leaves no binding behind.
#include <gtest/gtest.h>

#include <string>

#include "patcher/legacytext/legacy_fixture.h"

namespace kiv::test {
namespace {

// The answer of the last message of a text is what a loader takes for the object the text
// made: a message that makes nothing must answer null.
TEST_F(LegacyTest, MessagesThatMakeNothingAnswerNull)
{
    for (const char* message : {"background", "noclick", "lcolor 1", "setbglock 1", "origin 1 2", "offset 3 4",
                                "border 1"}) {
        SCOPED_TRACE(message);
        t_jpatcher* x = new_patcher();
        binbuf* b = parse(std::string("#P button 10 10 15; #P button 40 10 15; #P connect 0 0 1 0; #P ") + message +
                          ";");
        EXPECT_EQ(binbuf_eval(b, 0, nullptr, nullptr), nullptr);
        object_free(b);
        object_free(x);
    }
}

}  // namespace
}  // namespace kiv::test
