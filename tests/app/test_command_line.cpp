#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/command_line.h"

namespace {

using kiv::app::CommandLine;
using kiv::app::parse_command_line;

std::string joined(const std::vector<std::string>& args)
{
    std::string s;
    for (const auto& a : args)
        s += "[" + a + "] ";
    return s;
}

TEST(CommandLine, LogLevelsFilesAndStops)
{
    struct Case {
        std::vector<std::string> args;
        std::optional<int> level;
        std::vector<std::string> files;
        std::string deeplink = {};
        bool host_launch = false;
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
        // Arguments are trimmed and unquoted.
        {{" \"my patch.kvp\" ", "--log", "\"warn\""}, 3, {"my patch.kvp"}},
        // After "--" everything is a file.
        {{"--", "-odd name", "--log"}, std::nullopt, {"-odd name", "--log"}},
        // A deep link or the host-sequencer flag ends the arguments.
        {{"a.kvp", "q52kiv://reference/metro/x", "b.kvp"}, std::nullopt, {"a.kvp"}, "q52kiv://reference/metro/x"},
        {{"a.kvp", "/sms", "5000", "b.kvp"}, std::nullopt, {"a.kvp"}, "", true},
        {{"jqv_12", "b.kvp"}, std::nullopt, {}, "", true},
        {{"jqv_x"}, std::nullopt, {"jqv_x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const auto cl = parse_command_line(c.args);
        EXPECT_EQ(cl.action, CommandLine::Action::run);
        EXPECT_EQ(cl.log_level, c.level);
        EXPECT_EQ(cl.files, c.files);
        EXPECT_EQ(cl.deeplink, c.deeplink);
        EXPECT_EQ(cl.host_launch, c.host_launch);
        EXPECT_TRUE(cl.errors.empty());
    }
}

TEST(CommandLine, HelpVersionAndWrongOptions)
{
    struct Case {
        std::vector<std::string> args;
        CommandLine::Action action;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {{"--help"}, CommandLine::Action::help, {}},
        {{"a.kvp", "-h"}, CommandLine::Action::help, {}},
        {{"--version"}, CommandLine::Action::version, {}},
        {{"--version", "--help"}, CommandLine::Action::help, {}},
        {{"-x", "--logs", "b.kvp"}, CommandLine::Action::run, {"unknown option '-x'", "unknown option '--logs'"}},
        {{""}, CommandLine::Action::run, {"an empty file name"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const auto cl = parse_command_line(c.args);
        EXPECT_EQ(cl.action, c.action);
        EXPECT_EQ(cl.errors, c.errors);
    }
}

TEST(CommandLine, UsageNamesEveryOptionAndTheLogFile)
{
    const std::string usage = kiv::app::usage_text();
    for (const char* word : {"Usage: kiv", "--log LEVEL", "--help", "--version", "Logs/", ".log", "Exit status"})
        EXPECT_NE(usage.find(word), std::string::npos) << word;
}

}  // namespace
