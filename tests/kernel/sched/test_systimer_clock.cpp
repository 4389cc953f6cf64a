// The kernel's millisecond clock and real-time scheduling requests.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "kiv/systimer.h"

namespace {

// Exercises the millisecond clock through its upper and lower layers, the conversion to
// nanoseconds, and requests for real-time scheduling. The clock is shared by the whole process, so
// each test that reads it first sets its own starting value. The scheduling requests run on a
// short-lived thread and in a forked child, because a granted policy or a dropped right would
// otherwise stay with the test runner.
TEST(SystimerClock, SetTimeMovesTheReadingAndStoresIt)
{
    systimer_settime(1000.0);
    const double reading = systimer_gettime();
    EXPECT_GE(reading, 1000.0);
    EXPECT_LT(reading, 2000.0);
    EXPECT_EQ(g_timer_current_time, 1000.0);

    mactimer_settime(-50.0);  // the lower layer leaves the latest reading alone
    EXPECT_GE(mactimer_gettime(), -50.0);
    // One second of slack after the set: -50 + 1000 = 950. Staying below it also shows that the
    // reading left the earlier base of 1000.
    EXPECT_LT(mactimer_gettime(), 950.0);
    EXPECT_EQ(g_timer_current_time, 1000.0);
}

TEST(SystimerClock, ReadingsNeverGoBackwards)
{
    systimer_settime(123456.0);
    double last = systimer_gettime();
    for (int i = 0; i < 200000; ++i) {
        const double now = systimer_gettime();
        ASSERT_GE(now, last) << "reading " << i;
        last = now;
    }
    EXPECT_GE(last, 123456.0);
}

TEST(SystimerClock, MillisecondsToNanoseconds)
{
    const struct {
        // 0.2 ms is 0.2 * 1000000 = 200000 ns. A negative time must give 0, not wrap round to a
        // huge unsigned count.
        double ms;
        t_atom_ulong ns;
    } cases[] = {{1.0, 1000000u}, {0.2, 200000u}, {2.5, 2500000u}, {0.0, 0u}, {-3.0, 0u}};
    for (const auto& c : cases)
        EXPECT_EQ(milliseconds_to_nanoseconds(c.ms), c.ns) << c.ms;
}

TEST(SystimerRealtime, EitherFirstInFirstOutOrTheFailureLine)
{
    // The policy belongs to a thread, so a granted request ends with this one at the join.
    std::thread([] {
        ::testing::internal::CaptureStdout();
        const long result =
            mach_set_realtime(milliseconds_to_nanoseconds(1.0), milliseconds_to_nanoseconds(0.2),
                              milliseconds_to_nanoseconds(1.0));
        const std::string out = ::testing::internal::GetCapturedStdout();
        int policy = 0;
        sched_param param{};
        pthread_getschedparam(pthread_self(), &policy, &param);
        if (result == 0) {
            EXPECT_EQ(policy, SCHED_FIFO);
            EXPECT_EQ(out, "");
        } else {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(out, "set_realtime() failed.\n");
            EXPECT_NE(policy, SCHED_FIFO);
        }
        mach_dump_realtime_constraints("timer");
    }).join();
}

// In a child process without the right to real-time scheduling.
TEST(SystimerRealtime, RefusalReturnsMinusOneAndPrintsTheFailureLine)
{
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit none{0, 0};
        setrlimit(RLIMIT_RTPRIO, &none);
        // A resource limit does not bind root, so root must also change to an unprivileged user.
        if (geteuid() == 0 && setuid(65534) != 0)
            _exit(2);
        dup2(out[1], STDOUT_FILENO);
        const long result = mach_set_realtime(1000000, 200000, 1000000);
        // _exit does not flush stdio, so the buffered line would never reach the pipe without
        // this.
        std::fflush(stdout);
        _exit(result == -1 ? 0 : 1);
    }
    // The read below sees the end of the data only when no write end is open, the parent's own
    // copy included.
    close(out[1]);
    std::string printed;
    char buf[256];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
        printed.append(buf, size_t(n));
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "cannot drop the right to real-time scheduling here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(printed, "set_realtime() failed.\n");
}

}  // namespace
