// The web engine's hooks, answered at once as no web engine is built in.
#include <gtest/gtest.h>

#include "appobject/kivapplication.h"
#include "kiv/jweb.h"

namespace {

int s_quit_calls = 0;
long s_quit_answer = -1;

TEST(WebEngineHooks, PrepareToQuitCallsBackBeforeItReturns)
{
    s_quit_calls = 0;
    kiv::app::kiv_cef_preparetoquit([](long answer) {
        ++s_quit_calls;
        s_quit_answer = answer;
    });
    EXPECT_EQ(s_quit_calls, 1);
    EXPECT_EQ(s_quit_answer, 0);
    kiv::app::kiv_cef_preparetoquit(nullptr);
    EXPECT_EQ(kiv::app::kiv_cef_shutdown(), 0);
    cweb_setremotedebuggingport(9222);
    EXPECT_EQ(cweb_getremotedebuggingport(), 0);
}

}  // namespace
