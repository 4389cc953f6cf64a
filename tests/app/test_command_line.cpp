/*
 * Checks how the program's arguments become a CommandLine, what the usage text must mention, and
 * which paths are turned away before loading. The parsing tests are tables: a row holds an
 * argument list and the fields expected from parse_command_line, and the trace names the row that
 * failed. The last test asks file_problem about real files, links and a FIFO in a temporary
 * folder, because its answer depends on what the file system holds.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "program_support.h"
#include "shell/command_line.h"

namespace {

using kiv::app::CommandLine;
using kiv::app::parse_command_line;

// Brackets keep empty arguments and inner spaces visible in a failure trace: {"a b", ""} gives "[a
// b] [] ".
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
        // nullopt means that no "--log" came before the end of the options; it must stay distinct
        // from level 0, which an unknown word gives.
        std::optional<int> level;
        std::vector<std::string> files;
        // Rows that stop after files take these defaults, so they also require that no deep link,
        // host launch or headless run was found.
        std::string deeplink = {};
        bool host_launch = false;
        bool headless = false;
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
        // "--headless" anywhere before "--"; after it, a file of that name.
        {{"a.kvp", "--headless"}, std::nullopt, {"a.kvp"}, "", false, true},
        {{"--", "--headless"}, std::nullopt, {"--headless"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const auto cl = parse_command_line(c.args);
        EXPECT_EQ(cl.action, CommandLine::Action::run);
        EXPECT_EQ(cl.log_level, c.level);
        EXPECT_EQ(cl.files, c.files);
        EXPECT_EQ(cl.deeplink, c.deeplink);
        EXPECT_EQ(cl.host_launch, c.host_launch);
        EXPECT_EQ(cl.headless, c.headless);
        // An unknown level word, or a "--log" with nothing after it, falls back to level 0 without
        // being reported as an error.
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
    // Help wins over an earlier "--version". A wrong option does not end the parse: "-x" and
    // "--logs" are both reported, in their order, while the action stays run, so a caller has to
    // look at errors as well as at action.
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
    for (const char* word : {"Usage: kiv", "--edit", "--headless", "--log LEVEL", "--help", "--version", "Logs/", ".log", "Exit status"})
        EXPECT_NE(usage.find(word), std::string::npos) << word;
}

// What is refused before the run starts: loading a FIFO would wait for a writer and a
// device may never end, so only regular files (also through a link) go on.
TEST(CommandLine, OnlyReadableRegularFilesGoOnToLoad)
{
    kiv::test::TempFolder folder;
    const std::string dir = folder.path();
    std::ofstream(dir + "/patch.kivpat") << "{}";
    ASSERT_EQ(mkfifo((dir + "/fifo.kivpat").c_str(), 0644), 0);
    // The link's target is relative to the link's own folder, so it resolves whatever the working
    // directory is.
    std::filesystem::create_symlink("patch.kivpat", dir + "/link.kivpat");
    // A link to itself can never be resolved, which makes the system answer with its error for too
    // many links.
    std::filesystem::create_symlink("loop.kivpat", dir + "/loop.kivpat");
    struct Case {
        std::string path;
        std::string problem;
    };
    const Case cases[] = {
        {dir + "/patch.kivpat", ""},
        {dir + "/link.kivpat", ""},
        {dir + "/fifo.kivpat", "cannot open '" + dir + "/fifo.kivpat': it is not a regular file"},
        {"/dev/zero", "cannot open '/dev/zero': it is not a regular file"},
        {dir, "cannot open '" + dir + "': it is a folder, not a file"},
        {dir + "/loop.kivpat", "cannot open '" + dir + "/loop.kivpat': Too many levels of symbolic links"},
        {dir + "/none.kivpat", "cannot open '" + dir + "/none.kivpat': No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // An empty string means the file may go on to load; otherwise the text is the whole
        // message, path included.
        EXPECT_EQ(kiv::app::file_problem(c.path), c.problem);
    }
}

}  // namespace
