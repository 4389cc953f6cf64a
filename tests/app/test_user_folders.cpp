// What a run leaves in the user's folders, against the README's table of them, and what the
// terminal shows with the log on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "program_support.h"

namespace {

namespace fs = std::filesystem;
using kiv::test::ProgramRun;
using kiv::test::read_all;
using kiv::test::TempFolder;

const std::string kExamples = KIV_EXAMPLES_DIR;

// The paths of the README's "Files and folders" table, as patterns over paths below the home
// folder: "<...>" stands for any name, and a folder's row covers what is inside it.
std::vector<std::regex> documented_paths()
{
    std::ifstream in(kExamples + "/../README.md");
    std::vector<std::regex> paths;
    bool in_section = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("#", 0) == 0)
            in_section = line == "### Files and folders";
        if (!in_section || line.rfind("| `~/", 0) != 0)
            continue;
        const size_t end = line.find('`', 5);
        std::string path = line.substr(5, end - 5);
        std::string pattern;
        for (size_t i = 0; i < path.size(); ++i) {
            if (path[i] == '<') {
                i = path.find('>', i);
                pattern += "[^/]+";
            } else if (std::string("\\^$.|?*+()[]{}").find(path[i]) != std::string::npos) {
                pattern += std::string("\\") + path[i];
            } else {
                pattern += path[i];
            }
        }
        if (!path.empty() && path.back() == '/')
            pattern += ".*";
        paths.emplace_back(pattern);
    }
    return paths;
}

ProgramRun run_with_home(const TempFolder& work, const std::string& home, const std::string& args)
{
    ProgramRun run;
    const std::string command = "cd '" + work.path() + "' && env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME HOME='" +
                                home + "' timeout -s KILL 60 '" KIV_PROGRAM_PATH "' " + args + " >out 2>err";
    run.status = system(command.c_str());
    run.out = read_all(work.path() + "/out");
    run.err = read_all(work.path() + "/err");
    return run;
}

TEST(UserFolders, EveryFileARunMakesIsInTheReadmeTable)
{
    const std::vector<std::regex> documented = documented_paths();
    ASSERT_GE(documented.size(), 3u) << "no \"Files and folders\" table in the README";
    TempFolder work;
    TempFolder home;
    // Enough runs to rotate the log, each on every example.
    for (int i = 0; i < 3; ++i) {
        const ProgramRun run = run_with_home(work, home.path(),
                                             "--until-idle '" + kExamples + "/count.kivpat' '" + kExamples +
                                                 "/arguments.kivpat' '" + kExamples + "/subpatcher.kivpat'");
        ASSERT_EQ(run.exit_code(), 0) << run.err;
    }
    std::vector<std::string> made;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(home.path())) {
        if (e.is_directory())
            continue;
        const std::string path = e.path().string().substr(home.path().size() + 1);
        made.push_back(path);
        bool listed = false;
        for (const std::regex& pattern : documented)
            listed = listed || std::regex_match(path, pattern);
        EXPECT_TRUE(listed) << "~/" << path << " is not in the README's table";
    }
    EXPECT_NE(std::find(made.begin(), made.end(), ".local/share/Norwend/Kiv 8/Logs/kiv.log"), made.end());
    EXPECT_NE(std::find(made.begin(), made.end(), ".local/share/Norwend/Kiv 8/Logs/kiv.1.log"), made.end());
}

// A run leaves no empty folder outside the table either (a folder with files in it is the other
// test's matter): one that only reads the user's folders makes none of them.
TEST(UserFolders, EveryEmptyFolderARunLeavesIsInTheReadmeTable)
{
    const std::vector<std::regex> documented = documented_paths();
    TempFolder work;
    TempFolder home;
    const ProgramRun run = run_with_home(work, home.path(), "--headless --until-idle '" + kExamples + "/count.kivpat'");
    ASSERT_EQ(run.exit_code(), 0) << run.err;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(home.path())) {
        if (!e.is_directory() || !fs::is_empty(e.path()))
            continue;
        const std::string path = e.path().string().substr(home.path().size() + 1) + "/";
        bool listed = false;
        for (const std::regex& pattern : documented)
            listed = listed || std::regex_match(path, pattern);
        EXPECT_TRUE(listed) << "~/" << path << " is not in the README's table";
    }
}

// Linked folders in the user's prototype folder, leading back up the tree or into a large tree
// elsewhere, hold up no start-up.
TEST(UserFolders, LinkedFoldersAmongTheUsersPrototypesDoNotHoldUpTheStart)
{
    TempFolder work;
    TempFolder home;
    const fs::path loop = fs::path(home.path()) / "Documents" / fs::path(KIV_PROGRAM_PATH).filename() /
                          "object-prototypes" / "message" / "loop";
    fs::create_directories(loop);
    for (const char* link : {"a", "b", "c", "d", "e", "f"})
        fs::create_directory_symlink("..", loop / link);
    fs::create_directory_symlink("/usr", loop / "usr");
    std::ofstream(loop / "deep.kivproto") << R"({"boxes": [{"box": {"kivclass": "message", "text": "deep"}}]})";
    const ProgramRun run = run_with_home(work, home.path(), "--headless --until-idle '" + kExamples + "/count.kivpat'");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
}

// With the log on the terminal each console line shows once; the log file still has it.
TEST(UserFolders, ConsoleLinesShowOnceWithTheLogOnTheTerminal)
{
    TempFolder work;
    TempFolder home;
    for (const char* level : {"info", "warn", "trace"}) {
        SCOPED_TRACE(level);
        const ProgramRun run =
            run_with_home(work, home.path(), std::string("--log ") + level + " --until-idle '" + kExamples + "/count.kivpat'");
        ASSERT_EQ(run.exit_code(), 0) << run.err;
        std::istringstream lines(run.out);
        int shown = 0;
        for (std::string line; std::getline(lines, line);)
            shown += line.find("count: 3") != std::string::npos || line.find("] 3") != std::string::npos;
        EXPECT_EQ(shown, 1) << run.out;
        const std::string log = read_all(home.path() + "/.local/share/Norwend/Kiv 8/Logs/kiv.log");
        EXPECT_NE(log.find("] 3\n"), std::string::npos) << log;
    }
}

}  // namespace
