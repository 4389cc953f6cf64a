#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "kiv/class.h"
#include "kiv/core.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "log/logger.h"

#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// The records the logger writes while in scope, read as they are: a shut-down logger has
// written out its queue and writes nothing more, so there is nothing to wait for.
class ShutdownCapture {
public:
    ShutdownCapture() { kiv::log::add_sink(sink_); }
    ~ShutdownCapture() { kiv::log::remove_sink(sink_); }
    ShutdownCapture(const ShutdownCapture&) = delete;
    ShutdownCapture& operator=(const ShutdownCapture&) = delete;

    std::vector<std::string> lines() const
    {
        std::lock_guard<std::mutex> hold(sink_->records_lock);
        return sink_->records;
    }
    bool contains(const std::string& text) const
    {
        const std::vector<std::string> all = lines();
        return std::any_of(all.begin(), all.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }

private:
    struct Sink : spdlog::sinks::base_sink<std::mutex> {
        std::mutex records_lock;
        std::vector<std::string> records;
        void sink_it_(const spdlog::details::log_msg& msg) override
        {
            std::lock_guard<std::mutex> hold(records_lock);
            records.emplace_back(msg.payload.data(), msg.payload.size());
        }
        void flush_() override {}
    };
    std::shared_ptr<Sink> sink_ = std::make_shared<Sink>();
};

TEST(CoreShutdown, LogsQuittingLastAndReleasesTheReceiver)
{
    char folder[] = "/tmp/kiv_core_shutdown_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    setenv("XDG_DATA_HOME", folder, 1);
    {
        ShutdownCapture capture;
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

void* restarttest_new(symbol*, long, atom*)
{
    return object_alloc(class_getifloaded(gensym("nobox"), gensym("restarttest")));
}

// A kernel started again after its shutdown makes objects and logs again; it used to answer
// success while the creation receiver and the logger stayed gone.
TEST(CoreShutdown, StartingAgainBringsBackWhatTheShutdownStopped)
{
    char folder[] = "/tmp/kiv_core_restart_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    setenv("XDG_DATA_HOME", folder, 1);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ShutdownCapture capture;
        ASSERT_EQ(kiv_core_init(0), 0);
        if (!class_getifloaded(gensym("nobox"), gensym("restarttest"))) {
            kivclass* c = class_new("restarttest", reinterpret_cast<method>(&restarttest_new), nullptr,
                                    sizeof(object), nullptr, atomtype_gimme, 0);
            ASSERT_EQ(class_register(gensym("nobox"), c), 0);
        }
        void* x = object_new_typed(gensym("nobox"), gensym("restarttest"), 0, nullptr);
        EXPECT_NE(x, nullptr);
        if (x)
            object_free(x);
        kivlogger_log(nullptr, 2, "while running");
        kiv_core_deinit();
        EXPECT_TRUE(capture.contains("while running"));
    }
    std::filesystem::remove_all(folder);
}

// Flags given to a running kernel add to its flags; a start after the shutdown takes its own, so
// an editing start after a runtime run does not stay a runtime that saves nothing.
TEST(CoreShutdown, AStartAfterTheShutdownTakesItsOwnTargetFlags)
{
    char folder[] = "/tmp/kiv_core_flags_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    setenv("XDG_DATA_HOME", folder, 1);
    ASSERT_EQ(kiv_core_init(KIV_TARGET_RUNTIME_APP | KIV_TARGET_RUNTIME), 0);
    ASSERT_EQ(kiv_core_init(KIV_TARGET_PLUGIN), 0);
    EXPECT_EQ(kiv_target_flags_get(), t_atom_ulong(KIV_TARGET_RUNTIME_APP | KIV_TARGET_RUNTIME | KIV_TARGET_PLUGIN));
    kiv_core_deinit();
    ASSERT_EQ(kiv_core_init(KIV_TARGET_EDITOR), 0);
    EXPECT_EQ(kiv_target_flags_get(), t_atom_ulong(KIV_TARGET_EDITOR));
    kiv_core_deinit();
    std::filesystem::remove_all(folder);
}

}  // namespace
