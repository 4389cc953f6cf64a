/*
 * Drives the logger from start to stop and checks what reaches the log file, standard output and a
 * sink added by the test. A test sets the console level and adds its sink first, then calls
 * logging_init, sends lines through kivlogger_log and calls logging_shutdown. Results are read
 * only after the shutdown, because lines wait in a queue until then. The console level and the
 * added sinks outlive a single run, so the fixture resets the level and the tests take their sinks
 * out again.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kiv/post.h"
#include "log/logger.h"

namespace {

namespace fs = std::filesystem;

struct Record {
    int level;
    std::string text;
};

// Keeps each record's level and its text.
struct RecordingSink : spdlog::sinks::base_sink<std::mutex> {
    // Guarded by the base class's mutex; go through snapshot() to read it.
    std::vector<Record> records;

    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        // The payload is a view with a length and no terminating zero, and it is valid only during
        // this call, so the text is copied out by size.
        records.push_back({int(msg.level), std::string(msg.payload.data(), msg.payload.size())});
    }
    void flush_() override {}

    std::vector<Record> snapshot()
    {
        // spdlog's base_sink holds this same mutex while it calls sink_it_, so the copy can't
        // catch the vector half grown.
        std::lock_guard<std::mutex> hold(mutex_);
        return records;
    }
};

std::string read_file(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    // A missing or empty file gives an empty string, so a test fails on its content check and not
    // with an exception.
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> read_lines(const fs::path& p)
{
    std::vector<std::string> lines;
    std::ifstream in(p);
    // getline strips the line feed, and a missing file gives no lines at all.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Runs each test with the user's data folder in a fresh temporary folder.
class Logger : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/kiv-logger-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        setenv("XDG_DATA_HOME", root_.c_str(), 1);
        kiv::log::set_console_level(std::nullopt);
    }
    void TearDown() override
    {
        // Repeats the shutdown of the test body, for tests that left early through a failed
        // ASSERT. It comes before remove_all so that the log is finished when its folder goes.
        logging_shutdown();
        kiv::log::set_console_level(std::nullopt);
        unsetenv("XDG_DATA_HOME");
        fs::remove_all(root_);
    }

    fs::path folder() const { return root_ / "Norwend" / "Kiv 8" / "Logs"; }
    fs::path log_file() const { return folder() / "test_kernel_log.log"; }

    fs::path root_;
};

TEST_F(Logger, FileSinkWritesPatternedLinesInTheLogsFolder)
{
    // The folder ends in a slash, so a file name can be appended directly.
    EXPECT_EQ(kiv::log::log_folder(), root_.string() + "/Norwend/Kiv 8/Logs/");
    EXPECT_EQ(kiv::log::log_file_name(), "test_kernel_log.log");

    logging_init();
    kivlogger_log(nullptr, 2, "hello %s", "file");
    // The trailing line feed is trimmed, otherwise the file would hold an extra empty line and the
    // count of 2 below would fail.
    kivlogger_log(nullptr, 4, "bad %d\n", 3);
    logging_shutdown();  // writes out the queue

    std::vector<std::string> lines = read_lines(log_file());
    ASSERT_EQ(lines.size(), 2u);
    // regex_match has to cover the whole line, so stray text before or after the pattern fails
    // too.
    const std::regex info(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6} info\] \[\d+\] hello file)");
    const std::regex err(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6} error\] \[\d+\] bad 3)");
    EXPECT_TRUE(std::regex_match(lines[0], info)) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], err)) << lines[1];
}

TEST_F(Logger, KivloggerLogTrimsOneLineFeedCutsAndMapsLevels)
{
    auto sink = std::make_shared<RecordingSink>();
    kiv::log::add_sink(sink);
    const std::string long_text(3000, 'L');
    struct Case {
        // Levels 1, 2, 3 and 5 pass unchanged, while 7 and -1 become 0. One line feed is cut from
        // the end: "two\n\n" keeps its first. "%d" arrives as an argument and is not formatted
        // again, and 3000 characters are cut to 2047.
        long level;
        const char* text;
        int logged_level;
        std::string logged;
    } cases[] = {
        {2, "two\n\n", 2, "two\n"},
        {2, "\n", 2, ""},
        {2, "", 2, ""},
        {1, "lvl", 1, "lvl"},
        {5, "lvl", 5, "lvl"},
        {7, "lvl", 0, "lvl"},
        {-1, "lvl", 0, "lvl"},
        {3, "%d", 3, "%d"},
        {2, long_text.c_str(), 2, std::string(2047, 'L')},
    };
    logging_init();
    for (const Case& c : cases)
        kivlogger_log(nullptr, c.level, "%s", c.text);
    logging_shutdown();
    kiv::log::remove_sink(sink);

    std::vector<Record> records = sink->snapshot();
    // Empty texts must produce a record too, since the loop pairs records with cases by index.
    ASSERT_EQ(records.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].level, cases[i].logged_level);
        EXPECT_EQ(records[i].text, cases[i].logged);
    }
}

TEST_F(Logger, ConsoleSinkFiltersByItsLevelWhileTheFileTakesEverything)
{
    // Must be set before logging_init. Level 3 lets 3 and 4 through to the console and holds back
    // 0.
    kiv::log::set_console_level(3);  // "--log warn"
    ::testing::internal::CaptureStdout();
    logging_init();
    kivlogger_log(nullptr, 0, "a trace line");
    kivlogger_log(nullptr, 3, "a warning");
    kivlogger_log(nullptr, 4, "an error");
    logging_shutdown();
    std::string out = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(out.find("a trace line"), std::string::npos);
    // The level and the text are searched separately because the number in brackets between them
    // varies.
    EXPECT_NE(out.find("warning] ["), std::string::npos) << out;
    EXPECT_NE(out.find("] a warning"), std::string::npos) << out;
    EXPECT_NE(out.find("] an error"), std::string::npos) << out;
    EXPECT_EQ(read_lines(log_file()).size(), 3u);
}

TEST_F(Logger, LinesFromManyThreadsAllReachTheFile)
{
    logging_init();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            // 4 threads of 500 lines make 2000. Only the count is checked, as the order between
            // threads is not fixed.
            for (int n = 0; n < 500; ++n)
                kivlogger_log(nullptr, 2, "thread %d line %d", t, n);
        });
    // All threads must be done before the shutdown, since later lines are dropped.
    for (auto& t : threads)
        t.join();
    logging_shutdown();
    EXPECT_EQ(read_lines(log_file()).size(), 2000u);
}

TEST_F(Logger, NoConsoleSinkWithoutTheOption)
{
    ::testing::internal::CaptureStdout();
    // SetUp left the console level at nullopt, so even a level 5 line stays off standard output.
    logging_init();
    kivlogger_log(nullptr, 5, "quiet");
    logging_shutdown();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(read_lines(log_file()).size(), 1u);
}

TEST_F(Logger, LogOffMeansNoLoggerAtAll)
{
    // Level 6 does more than silence the console: the added sink gets nothing and the log file is
    // not even created.
    kiv::log::set_console_level(6);
    auto sink = std::make_shared<RecordingSink>();
    kiv::log::add_sink(sink);
    ::testing::internal::CaptureStdout();
    logging_init();
    kivlogger_log(nullptr, 5, "nobody hears this");
    cpost("nor this");
    logging_shutdown();
    kiv::log::remove_sink(sink);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(fs::exists(log_file()));
    EXPECT_TRUE(sink->snapshot().empty());
}

TEST_F(Logger, LinesAfterShutdownAreDropped)
{
    auto sink = std::make_shared<RecordingSink>();
    kiv::log::add_sink(sink);
    logging_init();
    kivlogger_log(nullptr, 2, "before");
    logging_shutdown();
    // The sink is still registered here, so its missing record comes from the shutdown and not
    // from the removal.
    kivlogger_log(nullptr, 2, "after");
    kiv::log::remove_sink(sink);
    std::vector<Record> records = sink->snapshot();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, "before");
    EXPECT_EQ(read_lines(log_file()).size(), 1u);
}

TEST_F(Logger, EachRunStartsAFreshFileAndKeepsFiveOlderOnes)
{
    // Each start shifts the older files by one number: after seven runs the plain name holds run
    // 7, .1 holds run 6, .5 holds run 2, and run 1 is gone.
    for (int run = 1; run <= 7; ++run) {
        logging_init();
        kivlogger_log(nullptr, 2, "run %d", run);
        logging_shutdown();
    }
    EXPECT_THAT(read_file(log_file()), ::testing::HasSubstr("] run 7\n"));
    EXPECT_THAT(read_file(folder() / "test_kernel_log.1.log"), ::testing::HasSubstr("] run 6\n"));
    EXPECT_THAT(read_file(folder() / "test_kernel_log.5.log"), ::testing::HasSubstr("] run 2\n"));
    EXPECT_FALSE(fs::exists(folder() / "test_kernel_log.6.log"));
}

TEST_F(Logger, AnUnwritableFolderLeavesLoggingSilentButWorking)
{
    // A plain file where the maker's folder should be: the log file cannot be made.
    std::ofstream(root_ / "Norwend") << "in the way";
    auto sink = std::make_shared<RecordingSink>();
    kiv::log::add_sink(sink);
    // The failing log file must not stop the start: the other sink still gets its line.
    logging_init();
    kivlogger_log(nullptr, 2, "still logged");
    logging_shutdown();
    kiv::log::remove_sink(sink);
    std::vector<Record> records = sink->snapshot();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, "still logged");
}

// Uses no fixture because it sets the environment itself. An unset, empty or relative
// XDG_DATA_HOME falls back to .local/share under HOME.
TEST(LogFolder, FollowsTheXdgDataFolder)
{
    struct Case {
        const char* xdg;  // null: unset
        const char* home;
        const char* folder;
    } cases[] = {
        {"/data", "/home/u", "/data/Norwend/Kiv 8/Logs/"},
        {nullptr, "/home/u", "/home/u/.local/share/Norwend/Kiv 8/Logs/"},
        {"", "/home/u", "/home/u/.local/share/Norwend/Kiv 8/Logs/"},
        {"relative/path", "/home/u", "/home/u/.local/share/Norwend/Kiv 8/Logs/"},
    };
    const char* old_home = getenv("HOME");
    // Copied, because the pointer from getenv may no longer hold the old value after setenv.
    std::string saved_home = old_home ? old_home : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        if (c.xdg)
            setenv("XDG_DATA_HOME", c.xdg, 1);
        else
            unsetenv("XDG_DATA_HOME");
        setenv("HOME", c.home, 1);
        EXPECT_EQ(kiv::log::log_folder(), c.folder);
    }
    unsetenv("XDG_DATA_HOME");
    if (old_home)
        setenv("HOME", saved_home.c_str(), 1);
    else
        unsetenv("HOME");
}

}  // namespace
