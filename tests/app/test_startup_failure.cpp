// A patcher layer that cannot start ends the main phase with the program's exit code.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kiv/class.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "shell/startup.h"

namespace {

void* taken_new(void*, ...)
{
    return nullptr;
}

TEST(StartUpFailure, APatcherLayerThatCannotStartStopsTheMainPhase)
{
    ASSERT_EQ(kiv::app::kiv_early_startup(std::nullopt), 0);
    // The patcher class's name is already taken, so the patcher layer cannot register its own.
    kivclass* c = class_new("jpatcher", &taken_new, nullptr, sizeof(object), nullptr, 0);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(class_register(gensym("nobox"), c), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(kiv::app::kiv_startup(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "kiv: the patcher layer could not start; see the log\n");
    // Nothing after the patcher layer ran: the window class was never made.
    EXPECT_EQ(class_findbyname(gensym("nobox"), gensym("jwind")), nullptr);
    kiv::app::stop_layers();
}

}  // namespace
