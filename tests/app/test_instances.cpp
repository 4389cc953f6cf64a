// Several kiv processes of one user at once: none waits on another.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "program_support.h"

namespace {

using kiv::test::ProgramRun;
using kiv::test::run_program;
using kiv::test::TempFolder;
using Clock = std::chrono::steady_clock;

constexpr const char* kPatcher = R"({"patcher": {"boxes": [
  {"box": {"id": "obj-1", "kivclass": "newobj", "text": "loadbang"}},
  {"box": {"id": "obj-2", "kivclass": "newobj", "text": "print ran"}}],
  "lines": [{"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", 0]}}]}})";

double run_ms(const TempFolder& folder, const std::string& args, ProgramRun& run)
{
    const auto t0 = Clock::now();
    run = run_program(folder, args);
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// A kiv process running the file in the folder (sharing its settings, as one user's
// processes do) until it is told to end.
pid_t start_background(const TempFolder& folder, const std::string& file)
{
    const std::string out = folder.path() + "/background.out";
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.path().c_str()) != 0 || setenv("XDG_DATA_HOME", folder.path().c_str(), 1) != 0 ||
            !freopen(out.c_str(), "w", stdout))
            _exit(127);
        execl(KIV_PROGRAM_PATH, "kiv", file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Running once its loadbang has printed.
    const auto end = Clock::now() + std::chrono::seconds(120);
    while (Clock::now() < end && kiv::test::read_all(out).find("ran") == std::string::npos)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return pid;
}

// Milliseconds from the log line holding `from` to the next one holding `to`; -1 when absent.
double log_gap_ms(const std::string& log, const char* from, const char* to)
{
    auto stamp = [&log](size_t at) {
        const size_t line = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
        int h = 0, m = 0;
        double s = 0;
        return std::sscanf(log.c_str() + line, "[%*d-%*d-%*d %d:%d:%lf", &h, &m, &s) == 3 ? (h * 60 + m) * 60 + s : -1;
    };
    const size_t a = log.rfind(from);
    const size_t b = a == std::string::npos ? a : log.find(to, a);
    if (b == std::string::npos)
        return -1;
    return (stamp(b) - stamp(a)) * 1000;
}

TEST(Instances, AStoppedInstanceHoldsNoOtherBack)
{
    TempFolder folder;
    const std::string file = folder.path() + "/ran.kivpat";
    std::ofstream(file) << kPatcher;
    ProgramRun run;
    // The usual time, with no other instance about (the first run prepares the settings).
    run_ms(folder, "--until-idle ran.kivpat", run);
    const double usual = run_ms(folder, "--until-idle ran.kivpat", run);
    ASSERT_EQ(run.exit_code(), 0) << run.err;

    const pid_t other = start_background(folder, file);
    ASSERT_GT(other, 0);
    ASSERT_EQ(kill(other, SIGSTOP), 0);
    const std::string log = folder.path() + "/Norwend/Kiv 8/Logs/kiv.log";
    const double ms = run_ms(folder, "--until-idle ran.kivpat", run);
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    EXPECT_NE(run.out.find("ran: bang"), std::string::npos) << run.out;
    // Hang detectors, not speed checks: the bounds leave room for a loaded machine.
    EXPECT_LT(ms, usual + 30000) << ms << " ms, usually " << usual << " ms";
    // Once the file has run, nothing is waited for: not the settling of the folders the
    // instances share, where each writes its log.
    const double waited = log_gap_ms(kiv::test::read_all(log), "until nothing is left to do", "nothing left to do\n");
    EXPECT_GE(waited, 0) << kiv::test::read_all(log);
    EXPECT_LT(waited, 30000);
    // Another instance writing its log in the shared folders all the while (as one under a
    // tracer does) holds no run back either: it writes until the run ended, so a run that
    // waited for the folder to settle would not end (and be killed).
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        const auto end = Clock::now() + std::chrono::minutes(10);
        for (int i = 0; writing && Clock::now() < end; i++) {
            std::ofstream(folder.path() + "/other.log", std::ios::app) << i << "\n";
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    const double busy = run_ms(folder, "--until-idle ran.kivpat", run);
    writing = false;
    writer.join();
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    EXPECT_LT(busy, usual + 30000) << busy << " ms beside a writer, usually " << usual << " ms";
    kill(other, SIGCONT);
    kill(other, SIGTERM);
    int status = 0;
    waitpid(other, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << status;
}

}  // namespace
