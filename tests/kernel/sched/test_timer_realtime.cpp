// The timer thread without the right to real-time scheduling: it logs once and runs on.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "kiv/systimer.h"
#include "support/log_capture.h"
#include "test_sched_support.h"

namespace {

// Checks in a forked child that a timer thread refused real-time scheduling logs the refusal once
// and still runs clocks. The callback sets this flag on the timer thread, the child's main thread
// polls it, and the outcome travels back to the parent as an exit code.
std::atomic<bool> g_timer_ran{false};
void note_run(void*)
{
    g_timer_ran = true;
}

// Child exit codes.
enum { kOk = 0, kNoLine = 1, kCannotDrop = 2, kNoRun = 3, kLineTwice = 4 };

int child_main()
{
    const rlimit none{0, 0};
    setrlimit(RLIMIT_RTPRIO, &none);
    if (geteuid() == 0 && setuid(65534) != 0)
        return kCannotDrop;
    kiv::test::LogCapture log;
    systhread_init();
    scheduler_init();
    // In overdrive the timer thread runs the clock itself; nothing in this child polls the
    // scheduler, so the callback would otherwise have no thread to run it.
    g_kiv_preempt = 1;
    systimer_start(0.0);
    t_clock* c = clock_new_withscheduler(nullptr, kiv::objects::as_method(&note_run), scheduler_getglobal());
    clock_fset(c, systimer_gettime() + 5.0);
    for (int i = 0; i < 10000 && !g_timer_ran; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Stopping comes before the count, so the timer thread adds no lines while the log is read.
    systimer_stop();
    int lines = 0;
    for (const std::string& line : log.lines())
        lines += line.find("mactimer: move_pthread_to_realtime_scheduling_class failed!") != std::string::npos;
    if (lines == 0)
        return kNoLine;
    if (lines > 1)
        return kLineTwice;
    return g_timer_ran ? kOk : kNoRun;
}

TEST(TimerRealtime, RefusalIsLoggedOnceAndTheThreadRunsOn)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(child_main());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kCannotDrop)
        GTEST_SKIP() << "cannot drop the right to real-time scheduling here";
    EXPECT_EQ(WEXITSTATUS(status), kOk);
}

}  // namespace
