// The relaunch helper: it starts the program again only once the process it watches has ended,
// with the words it was given and no shell; and the program's request without a helper.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "patcher_text.h"
#include "program_support.h"
#include "shell/relaunch.h"

extern char** environ;

namespace {

using kiv::test::TempFolder;

const std::string kHelper = std::filesystem::path(KIV_PROGRAM_PATH).parent_path().string() + "/resources/relaunch";

pid_t spawn(std::vector<std::string> words, const posix_spawn_file_actions_t* actions = nullptr)
{
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawn(&pid, argv[0], actions, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// The exit status of the process once it has ended (-1 when it has not within ten seconds).
int exit_status(pid_t pid)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Ends and collects a process the case started, should the case stop before it ended.
struct Reaper {
    pid_t pid;
    ~Reaper()
    {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// A program standing in for kiv: it writes the words it was started with into a file.
std::string write_program(const TempFolder& folder)
{
    const std::string path = folder.path() + "/program";
    std::ofstream(path) << "#!/bin/sh\necho \"$@\" > \"$0.out\"\n";
    chmod(path.c_str(), 0700);
    return path;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(RelaunchHelper, StartsTheProgramWithItsWordsOnceTheProcessHasEnded)
{
    TempFolder folder;
    const std::string program = write_program(folder);
    // The watched process: it runs until its input closes (no other process holds the pipe).
    int pipe_fds[2];
    ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
    const pid_t watched = spawn({"/bin/cat"}, &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[0]);
    ASSERT_GT(watched, 0);
    const pid_t helper = spawn({kHelper, program, std::to_string(watched), "--edit", "a b"});
    // The helper goes first: it watches the other.
    const Reaper reap_watched{watched};
    const Reaper reap_helper{helper};
    ASSERT_GT(helper, 0);
    int status = 0;
    EXPECT_EQ(waitpid(helper, &status, WNOHANG), 0);  // still waiting
    EXPECT_FALSE(std::filesystem::exists(program + ".out"));
    close(pipe_fds[1]);
    EXPECT_EQ(exit_status(watched), 0);
    EXPECT_EQ(exit_status(helper), 0);
    EXPECT_EQ(read_file(program + ".out"), "--edit a b\n");
}

// The helper keeps none of the descriptors it was started with (the program's display
// connections, its log) for itself or for the program it starts.
TEST(RelaunchHelper, PassesOnNoDescriptorButTheStandardOnes)
{
    TempFolder folder;
    const std::string program = folder.path() + "/program";
    std::ofstream(program) << "#!/bin/sh\n"
                              "if [ -e /proc/$$/fd/37 ]; then echo open; else echo closed; fi > \"$0.out\"\n";
    chmod(program.c_str(), 0700);
    const int fd = open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, 37);
    const pid_t helper = spawn({kHelper, program, "999999999"}, &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(fd);
    const Reaper reap{helper};
    ASSERT_GT(helper, 0);
    EXPECT_EQ(exit_status(helper), 0);
    EXPECT_EQ(read_file(program + ".out"), "closed\n");
}

TEST(RelaunchHelper, RefusesWordsThatNameNoProgramOrProcess)
{
    TempFolder folder;
    const std::string program = write_program(folder);
    struct Case {
        std::vector<std::string> words;
        int status;
    };
    const Case cases[] = {
        {{kHelper}, 2},
        {{kHelper, program}, 2},
        {{kHelper, "program", "1"}, 2},        // not an absolute path
        {{kHelper, program, "12x"}, 2},
        {{kHelper, program, "0"}, 2},
        {{kHelper, program, "-5"}, 2},
        {{kHelper, folder.path() + "/missing", "999999999"}, 127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.size() > 2 ? c.words[1] + " " + c.words[2] : std::to_string(c.words.size()));
        const pid_t helper = spawn(c.words);
        const Reaper reap{helper};
        ASSERT_GT(helper, 0);
        EXPECT_EQ(exit_status(helper), c.status);
    }
    // A process that is already gone: the program starts at once.
    const pid_t helper = spawn({kHelper, program, "999999999"});
    const Reaper reap{helper};
    EXPECT_EQ(exit_status(helper), 0);
    EXPECT_EQ(read_file(program + ".out"), "\n");
}

// This test program has no support folder with the helper: nothing starts, nothing quits.
TEST(RelaunchRequest, WithoutTheHelperAnswersMinusOne)
{
    EXPECT_EQ(cocoa_utils_relaunchkiv(), -1);
}

// The processes running the program (default kiv) whose data folder is this one: a run of the
// test's own.
std::vector<pid_t> runs_in(const std::string& folder, const std::string& executable = KIV_PROGRAM_PATH)
{
    std::vector<pid_t> found;
    const std::string program = std::filesystem::canonical(executable).string();
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code ec;
        if (std::filesystem::read_symlink(e.path() / "exe", ec).string() != program || ec)
            continue;
        const std::string env = read_file((e.path() / "environ").string());
        if (env.find(std::string("XDG_DATA_HOME=") + folder + '\0') != std::string::npos)
            found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return found;
}

std::vector<std::string> words_of(pid_t pid)
{
    const std::string raw = read_file("/proc/" + std::to_string(pid) + "/cmdline");
    std::vector<std::string> words;
    for (std::size_t at = 0; at < raw.size();) {
        const std::size_t end = raw.find('\0', at);
        words.push_back(raw.substr(at, end - at));
        at = end == std::string::npos ? raw.size() : end + 1;
    }
    return words;
}

// Ends a process that is not the test's child (SIGTERM, then SIGKILL) and waits until it is gone.
bool end_process(pid_t pid)
{
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return true;
    kill(pid, SIGTERM);
    pollfd p{fd, POLLIN, 0};
    bool gone = poll(&p, 1, 60000) > 0;
    if (!gone) {
        kill(pid, SIGKILL);
        gone = poll(&p, 1, 10000) > 0;
    }
    close(fd);
    return gone;
}

// A ";kiv relaunchkiv" message quits the program, and the helper starts it again, without the
// files and in the same target: the runtime plain, the editing environment with --edit.
TEST(ProgramRelaunch, RelaunchkivQuitsAndTheProgramStartsAgainInItsTarget)
{
    const std::string program = std::filesystem::canonical(KIV_PROGRAM_PATH).string();
    struct Case {
        const char* options;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"--until-idle --headless", {program}},
        {"--edit --until-idle --headless", {program, "--edit"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        TempFolder folder;
        std::ofstream(folder.path() + "/relaunch.txt", std::ios::binary)
            << "kiv v2;\nkiv relaunchkiv;\n#N vpatcher 10 10 400 400;\n#P newex 20 20 60 196617 print ran;\n#P pop;\n";
        const kiv::test::ProgramRun run = kiv::test::run_program(folder, std::string(c.options) + " relaunch.txt");
        EXPECT_EQ(run.exit_code(), 0) << run.err;
        std::vector<pid_t> again;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((again = runs_in(folder.path())).empty() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(again.size(), 1u);
        EXPECT_EQ(words_of(again[0]), c.words);
        EXPECT_TRUE(end_process(again[0]));
    }
}

// A second request while the program is already quitting to start again starts no second
// helper: the program comes back once.
TEST(ProgramRelaunch, TwoRequestsStartTheProgramOnce)
{
    if (getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";
    TempFolder folder;
    std::ofstream(folder.path() + "/twice.txt", std::ios::binary)
        << "kiv v2;\nkiv relaunchkiv;\nkiv relaunchkiv;\n#N vpatcher 10 10 400 400;\n#P pop;\n";
    const kiv::test::ProgramRun run = kiv::test::run_program(folder, "--edit --until-idle --headless twice.txt");
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    // Every helper has started the program (or ended) once none is left.
    std::vector<pid_t> again;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((!runs_in(folder.path(), kHelper).empty() || (again = runs_in(folder.path())).empty()) &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(runs_in(folder.path(), kHelper).empty());
    EXPECT_EQ(again.size(), 1u);
    for (pid_t pid : again)
        EXPECT_TRUE(end_process(pid));
}

// A quit that a window refuses withdraws the relaunch: the helper is ended at once, so nothing
// starts the program when it ends later.
TEST(ProgramRelaunch, ACancelledQuitLeavesNoHelperWaiting)
{
    if (getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";
    TempFolder folder;
    std::filesystem::copy(KIV_APP_TEST_BUNDLES "/quitguard.qvo", folder.path() + "/quitguard.qvo",
                          std::filesystem::copy_options::recursive);
    kiv::test::write_patcher(folder.path() + "/guard.kivpat", {"loadbang", "quitguard", "print guard"},
                             {{0, 0, 1, 0}, {1, 0, 2, 0}});
    // A run with its window, which asks for the relaunch once the window is up.
    const std::string out = folder.path() + "/stdout";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.path().c_str());
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string data_home = "XDG_DATA_HOME=" + folder.path();
    std::vector<char*> env{const_cast<char*>(data_home.c_str())};
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string(*e).rfind("XDG_DATA_HOME=", 0) != 0)
            env.push_back(*e);
    env.push_back(nullptr);
    std::vector<std::string> words{KIV_PROGRAM_PATH, "guard.kivpat"};
    std::vector<char*> argv{words[0].data(), words[1].data(), nullptr};
    pid_t program = 0;
    ASSERT_EQ(posix_spawn(&program, argv[0], &actions, nullptr, argv.data(), env.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    const Reaper reap{program};
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (read_file(out).find("guard: relaunch ") == std::string::npos && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string said = read_file(out);
    EXPECT_NE(said.find("patcher cannot be closed at this time"), std::string::npos) << said;
    EXPECT_NE(said.find("guard: relaunch -1\n"), std::string::npos) << said;
    // The program still runs, and no helper waits for it to end.
    EXPECT_EQ(waitpid(program, nullptr, WNOHANG), 0);
    const std::vector<pid_t> helpers = runs_in(folder.path(), kHelper);
    EXPECT_TRUE(helpers.empty());
    kill(program, SIGTERM);
    EXPECT_EQ(exit_status(program), 0);
    for (pid_t pid : helpers)
        EXPECT_TRUE(end_process(pid));
    for (pid_t pid : runs_in(folder.path()))
        EXPECT_TRUE(end_process(pid));
}

}  // namespace
