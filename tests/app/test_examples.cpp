// The program run on patcher files: the bundled examples, what ends a run, and files that do
// not load.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "program_support.h"

namespace {

using kiv::test::own_errors;
using kiv::test::ProgramRun;
using kiv::test::read_all;
using kiv::test::run_program;
using kiv::test::TempFolder;

const std::string kExamples = KIV_EXAMPLES_DIR;

TEST(Examples, RunToTheEndAndPrint)
{
    struct Case {
        const char* files;
        const char* printed;
    };
    const Case cases[] = {
        {"count.kivpat", "count: 1\ncount: 2\ncount: 3\ncount: 4\ncount: 5\ndone: bang\n"},
        // An abstraction used twice, with its arguments in its boxes. Loadbang goes down the
        // box list, where the box made last stands first.
        {"arguments.kivpat", "second: 30\nfirst: 12\n"},
        {"subpatcher.kivpat", "answer: 42\n"},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files);
        const ProgramRun run = run_program(folder, "--until-idle '" + kExamples + "/" + c.files + "'");
        EXPECT_EQ(run.exit_code(), 0) << run.err;
        EXPECT_EQ(own_errors(run.err), "");
        EXPECT_EQ(run.out, c.printed);
    }
}

// Started on a patch and left alone, the program keeps running; SIGINT and SIGTERM end it
// through its shutdown.
TEST(Examples, RunUntilSignalled)
{
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        TempFolder folder;
        const std::string out = folder.path() + "/out";
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
            if (!freopen(out.c_str(), "w", stdout) || dup2(fileno(stdout), 2) < 0)
                _exit(126);
            const std::string file = kExamples + "/count.kivpat";
            execl(KIV_PROGRAM_PATH, KIV_PROGRAM_PATH, "--log", "info", file.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Running once the file is loaded.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (read_all(out).find("running 1 loaded file") == std::string::npos && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "ended by itself: " << read_all(out);
        kill(pid, sig);
        while (waitpid(pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!WIFEXITED(status) && !WIFSIGNALED(status)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            FAIL() << "still running after the signal";
        }
        ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        const std::string log = read_all(out);
        EXPECT_NE(log.find("quitting on a signal"), std::string::npos) << log;
        EXPECT_NE(log.find("Kiv is quitting"), std::string::npos) << log;
    }
}

TEST(Examples, FilesThatDoNotLoadAreNamedWithTheCause)
{
    struct Case {
        const char* name;
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {"plain.kivpat", "{}", "kiv: cannot load 'plain.kivpat': not a patcher file\n"},
        {"notes.txt", "just some words\n", "kiv: cannot load 'notes.txt': not a patcher file\n"},
        {"empty.kivpat", "", "kiv: cannot load 'empty.kivpat': the file is empty\n"},
        {"nopatcher.kivpat", R"({"patcher": 5})", "kiv: cannot load 'nopatcher.kivpat': no patcher in the file\n"},
        {"broken.kivpat", R"({"patcher": {"boxes": [})",
         "kiv: cannot load 'broken.kivpat': not valid JSON: parsing array: line=1, char=25, "
         "text='...{\"patcher\": {\"boxes\": [}'\n"},
    };
    TempFolder folder;
    for (const Case& c : cases)
        std::ofstream(folder.path() + "/" + c.name) << c.text;
    std::ofstream(folder.path() + "/good.kivpat") << R"({"patcher": {"boxes": [], "lines": []}})";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing loads: exit status 1, one line.
        const ProgramRun alone = run_program(folder, std::string("--until-idle ") + c.name);
        EXPECT_EQ(alone.exit_code(), 1);
        EXPECT_EQ(own_errors(alone.err), c.error);
        // Beside a file that loads, the run goes on.
        const ProgramRun beside = run_program(folder, std::string("--until-idle ") + c.name + " good.kivpat");
        EXPECT_EQ(beside.exit_code(), 0);
        EXPECT_EQ(own_errors(beside.err), c.error);
    }
}

}  // namespace
