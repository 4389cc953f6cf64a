#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "kiv/core.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "support/log_capture.h"

namespace {

TEST(CoreShutdown, LogsQuittingLastAndReleasesTheReceiver)
{
    char folder[] = "/tmp/kiv_core_shutdown_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    setenv("XDG_DATA_HOME", folder, 1);
    {
        kiv::test::LogCapture capture;
        ASSERT_EQ(kiv_core_init(6), 0);
        ASSERT_NE(gensym("#N")->binding, nullptr);

        obex_shutdown();
        kiv_core_deinit();
        // Shutting the logger down wrote out its queue.
        ASSERT_FALSE(capture.lines().empty());
        EXPECT_EQ(capture.lines().back(), "Kiv is quitting");
        EXPECT_EQ(gensym("#N")->binding, nullptr);

        // The logger is gone: later lines are dropped.
        kivlogger_log(nullptr, 2, "after shutdown");
        EXPECT_FALSE(capture.contains("after shutdown"));
    }
    // Start-up wrote the log file under the user's data folder.
    const auto logs = std::filesystem::path(folder) / "Norwend/Kiv 8/Logs";
    EXPECT_TRUE(std::filesystem::is_directory(logs));
    std::filesystem::remove_all(folder);
}

}  // namespace
