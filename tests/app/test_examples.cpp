// The program run on patcher files: the bundled examples, what ends a run, and files that do
// not load.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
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
        // Running once the file is loaded and the patch has done all it does (its last print).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        auto ran = [&] {
            const std::string log = read_all(out);
            return log.find("running 1 loaded file") != std::string::npos && log.find("done: bang") != std::string::npos;
        };
        while (!ran() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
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

// folder/armed.qvo: an external bundle whose code is an ELF header for aarch64 (machine 183).
void make_foreign_external(const std::string& folder)
{
    const std::string contents = folder + "/armed.qvo/Contents";
    std::filesystem::create_directories(contents + "/Linux-x86_64");
    std::ofstream(contents + "/Info.plist")
        << "<plist><dict><key>CFBundlePackageType</key><string>iLaX</string></dict></plist>";
    std::ofstream(contents + "/PkgInfo") << "iLaX????";
    std::string head(64, '\0');
    head.replace(0, 7, "\x7f" "ELF\x02\x01\x01");
    head[16] = 3;
    head[18] = char(183);
    std::ofstream(contents + "/Linux-x86_64/armed", std::ios::binary) << head;
}

// A patcher file holding one box of the class "armed".
void write_armed_patcher(const std::string& file)
{
    std::ofstream(file) << R"({"patcher": {"boxes": [{"box": {"id": "obj-1", "kivclass": "newobj", "text": "armed",
        "numinlets": 0, "numoutlets": 0, "patching_rect": [10.0, 10.0, 50.0, 22.0]}}], "lines": []}})";
}

size_t count_of(const std::string& text, const std::string& line)
{
    size_t count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++count;
    return count;
}

const std::string kForeign = "armed: could not load due to incorrect architecture";

// Every file named on the command line is a top-level patcher of its own: a message a
// top-level patcher shows once (an external of another machine's architecture) comes once for
// each file.
TEST(Examples, EachFileIsATopLevelPatcher)
{
    TempFolder folder;
    make_foreign_external(folder.path());
    for (const char* name : {"a.kivpat", "b.kivpat"})
        write_armed_patcher(folder.path() + "/" + name);
    const ProgramRun run = run_program(folder, "--until-idle a.kivpat b.kivpat");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    EXPECT_EQ(count_of(run.out + run.err, kForeign), 2u) << run.out << run.err;
}

// An external in a folder of the saved search path is found from a patcher elsewhere.
TEST(Examples, ExternalsAreFoundThroughTheSavedSearchPath)
{
    TempFolder folder;
    make_foreign_external(folder.path() + "/externals");
    std::filesystem::create_directories(folder.path() + "/docs");
    write_armed_patcher(folder.path() + "/docs/a.kivpat");
    const ProgramRun before = run_program(folder, "--until-idle docs/a.kivpat");
    EXPECT_EQ(count_of(before.out + before.err, kForeign), 0u) << before.out << before.err;

    const std::string settings = folder.path() + "/Norwend/kiv/Settings";
    std::filesystem::create_directories(settings);
    std::ofstream(settings + "/kivsearchpaths.txt") << "kiv setsearchpath 5 " << folder.path() << "/externals mine;\r";
    const ProgramRun run = run_program(folder, "--until-idle docs/a.kivpat");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    EXPECT_EQ(count_of(run.out + run.err, kForeign), 1u) << run.out << run.err;
}

}  // namespace
