#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/command_line.h"

namespace {

using kiv::app::parse_command_line;

TEST(CommandLine, LogLevelWords)
{
    struct Case {
        std::vector<std::string> args;
        std::optional<int> level;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {{}, std::nullopt, {}},
        {{"a.kvp"}, std::nullopt, {"a.kvp"}},
        {{"--log", "info"}, 2, {}},
        {{"--log", "critical", "a.kvp"}, 5, {"a.kvp"}},
        {{"--log", "off"}, 6, {}},
        // Any other word, or none, is trace.
        {{"--log", "Info"}, 0, {}},
        {{"--log", "loud", "a.kvp"}, 0, {"a.kvp"}},
        {{"a.kvp", "--log"}, 0, {"a.kvp"}},
        // Only the first "--log" counts.
        {{"--log", "warn", "--log", "debug"}, 3, {}},
        {{"-x", "--logs", "b.kvp"}, std::nullopt, {"b.kvp"}},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        const auto cl = parse_command_line(c.args);
        EXPECT_EQ(cl.log_level, c.level);
        EXPECT_EQ(cl.files, c.files);
        EXPECT_TRUE(cl.errors.empty());
    }
}

}  // namespace
