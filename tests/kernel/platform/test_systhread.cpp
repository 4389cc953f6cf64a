// Threads: start, priorities, floating-point mode, sleep, joins, keys and per-thread marks.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kiv/systhread.h"
#include "support/eventually.h"
#include "support/log_capture.h"

namespace {

using Clock = std::chrono::steady_clock;

// Only a lower bound is kept, since the scheduler can wake a thread later than asked.
struct SleepCase {
    long count;
    std::chrono::microseconds at_least;
};

TEST(SysthreadSleep, PositiveCountIsMillisecondsOtherwiseMicroseconds)
{
    // The sign picks the unit: 5 must take at least 5 ms, -250 at least 250 µs and -1500 at least
    // 1.5 ms. Zero only has to return.
    const SleepCase cases[] = {
        {5, std::chrono::milliseconds(5)},
        {-250, std::chrono::microseconds(250)},
        {-1500, std::chrono::microseconds(1500)},
        {0, std::chrono::microseconds(0)},
    };
    for (const auto& c : cases) {
        const auto start = Clock::now();
        systhread_sleep(c.count);
        EXPECT_GE(Clock::now() - start, c.at_least) << "count " << c.count;
    }
}

// Whether the thread of this process is asleep in the system's sleep call.
bool in_system_sleep(pid_t tid)
{
    // On Linux, wchan names the kernel function a thread is blocked in. If the file cannot be
    // opened or is empty, the string stays empty and the answer is false, so callers have to poll.
    std::ifstream wchan("/proc/self/task/" + std::to_string(tid) + "/wchan");
    std::string function;
    std::getline(wchan, function);
    return function.find("nanosleep") != std::string::npos;
}

// Counts whose nanoseconds overflow sleep (nearly) forever instead of not at all. Each sleeper
// is left behind, detached, with the flag it would set on waking.
TEST(SysthreadSleep, CountsBeyondTheRangeSleepTheLongestTime)
{
    // The test and its detached thread each hold a shared_ptr to this, so the flags stay valid for
    // a thread that outlives the test body.
    struct Sleeper {
        std::atomic<pid_t> tid{0};
        std::atomic<bool> woke{false};
    };
    // As milliseconds, 9'300'000'000'000 is 9.3e18 ns, just above the 64-bit signed limit of about
    // 9.22e18. LONG_MIN is listed beside -LONG_MAX because its negation does not fit in a long.
    const long cases[] = {LONG_MIN, -LONG_MAX, 9'300'000'000'000L, LONG_MAX};
    std::vector<std::shared_ptr<Sleeper>> sleepers;
    for (long count : cases) {
        auto sleeper = std::make_shared<Sleeper>();
        sleepers.push_back(sleeper);
        std::thread([count, sleeper] {
            sleeper->tid.store(static_cast<pid_t>(::syscall(SYS_gettid)));
            systhread_sleep(count);
            sleeper->woke.store(true);
        }).detach();
    }
    // Each has either gone to sleep in the system or come back at once.
    for (size_t i = 0; i < sleepers.size(); ++i) {
        const Sleeper& s = *sleepers[i];
        // Accepting either outcome ends the poll early when a sleep returns at once, so the check
        // after it reports the failure instead of a timeout. A zero tid means the thread has not
        // started yet.
        ASSERT_TRUE(kiv::test::eventually([&] { return s.woke.load() || (s.tid.load() && in_system_sleep(s.tid.load())); }))
            << "count " << cases[i];
        EXPECT_FALSE(s.woke.load()) << "count " << cases[i];
    }
}

struct ToPlatformCase {
    long priority;
    int min, max, expected;
};

TEST(SysthreadPriority, MapsTheScaleOntoThePolicyRange)
{
    // Priorities -30 to 30 are spread linearly over min to max and the fraction is dropped. For 15
    // in 1 to 99: 45/60 of 98 is 73.5, plus 1 is 74.5, giving 74. An empty range gives its single
    // value.
    const ToPlatformCase cases[] = {
        {-30, 1, 99, 1}, {30, 1, 99, 99}, {0, 1, 99, 50}, {15, 1, 99, 74}, {-15, 1, 99, 25},
        {-30, 0, 0, 0},  {30, 0, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(systhread_priority_to_platform(c.priority, c.min, c.max), c.expected)
            << c.priority << " in [" << c.min << ", " << c.max << "]";
}

struct FromPlatformCase {
    int platform, min, max;
    long expected;
};

TEST(SysthreadPriority, MapsThePolicyRangeBackOntoTheScale)
{
    // The way back drops the fraction too, so a round trip can lose a step: 15 maps to 74, and 74
    // gives 73/98 of 60, about 44.7, minus 30, which ends as 14.
    const FromPlatformCase cases[] = {
        {1, 1, 99, -30}, {99, 1, 99, 30}, {50, 1, 99, 0}, {74, 1, 99, 14},
        {0, 0, 0, 0},  // a policy without a range: no division by zero
    };
    for (const auto& c : cases)
        EXPECT_EQ(systhread_priority_from_platform(c.platform, c.min, c.max), c.expected)
            << c.platform << " in [" << c.min << ", " << c.max << "]";
}

// What a started thread saw of itself.
struct Observed {
    int policy = -1;
    int priority = -1;
    long scaled = -99;  // systhread_getpriority of itself
    unsigned mxcsr = 0;
};

// Runs on the new thread and writes into the creator's Observed. The creator reads it only after
// the join, so the fields need no lock.
void* observe(void* arg)
{
    auto* seen = static_cast<Observed*>(arg);
    sched_param param{};
    pthread_getschedparam(pthread_self(), &seen->policy, &param);
    seen->priority = param.sched_priority;
    seen->scaled = systhread_getpriority(systhread_self());
    seen->mxcsr = _mm_getcsr();
    return reinterpret_cast<void*>(uintptr_t{0x1234});
}

// The thread writes to a local of this function, so the join has to come before the return. The
// checks are EXPECT and not ASSERT because a fatal assertion needs a function returning void.
Observed start_and_join(long priority)
{
    Observed seen;
    t_systhread t = nullptr;
    EXPECT_EQ(systhread_create(observe, &seen, 0, priority, 0, &t), 0);
    unsigned int result = 0;
    EXPECT_EQ(systhread_join(t, &result), 0);
    EXPECT_EQ(result, 0x1234u);
    return seen;
}

TEST(SysthreadCreate, PriorityZeroKeepsTheDefaultAndTheEndsMapToMinAndMax)
{
    // Run from a thread with a real-time policy when the host allows one, so that the
    // range is not empty; new threads inherit their creator's policy.
    std::thread([] {
        sched_param rr{};
        rr.sched_priority = 10;
        // This may be refused for lack of privilege. The policy and priority are therefore read
        // back, and the expectations are built from what is really in force.
        pthread_setschedparam(pthread_self(), SCHED_RR, &rr);
        int policy = 0;
        sched_param mine{};
        pthread_getschedparam(pthread_self(), &policy, &mine);

        const int min = sched_get_priority_min(policy), max = sched_get_priority_max(policy);
        // Under SCHED_OTHER on Linux, min and max are both 0, so all three requests must then give
        // priority 0 and scaled value 0.
        const bool ranged = min < max;
        const struct {
            long priority;
            int expected;
            long scaled;
        } cases[] = {
            {0, mine.sched_priority, systhread_priority_from_platform(mine.sched_priority, min, max)},
            {-30, min, ranged ? -30 : 0},
            {30, max, ranged ? 30 : 0},
        };
        for (const auto& c : cases) {
            const Observed seen = start_and_join(c.priority);
            EXPECT_EQ(seen.policy, policy) << "priority " << c.priority;
            EXPECT_EQ(seen.priority, c.expected) << "priority " << c.priority;
            EXPECT_EQ(seen.scaled, c.scaled) << "priority " << c.priority;
        }
    }).join();
}

TEST(SysthreadCreate, NewThreadFlushesDenormalsToZero)
{
    const unsigned saved = _mm_getcsr();
    // A new thread inherits its creator's MXCSR, so with flush-to-zero (0x8000) and
    // denormals-are-zero (0x0040) already set here, the test would pass even if systhread_create
    // did nothing.
    _mm_setcsr(saved & ~0x8040u);  // the creator's mode must not be what is measured
    const Observed seen = start_and_join(0);
    _mm_setcsr(saved);
    EXPECT_EQ(seen.mxcsr & 0x8040u, 0x8040u);
}

// Keeps its thread alive until the flag at arg is set, so the flag has to outlive the thread.
void* wait_for_release(void* arg)
{
    auto* release = static_cast<std::atomic<bool>*>(arg);
    while (!release->load())
        systhread_sleep(1);
    return reinterpret_cast<void*>(uintptr_t{7});
}

void* finish_at_once(void*)
{
    return reinterpret_cast<void*>(uintptr_t{0x100000009});  // only the low 32 bits survive
}

TEST(SysthreadJoin, TimedJoinTimesOutAndLeavesTheThreadRunning)
{
    std::atomic<bool> release{false};
    t_systhread t = nullptr;
    ASSERT_EQ(systhread_create(wait_for_release, &release, 0, 0, 0, &t), 0);

    unsigned int result = 99;
    // With the thread still running after 20 ms, the call gives -5 and leaves result at 99. The
    // handle stays joinable, which the plain join below relies on.
    EXPECT_EQ(systhread_timedjoin(t, &result, 20), -5);
    EXPECT_EQ(result, 99u);

    release = true;
    EXPECT_EQ(systhread_join(t, &result), 0);
    EXPECT_EQ(result, 7u);
}

TEST(SysthreadJoin, TimedJoinOfAThreadThatEndsStoresItsResult)
{
    t_systhread t = nullptr;
    ASSERT_EQ(systhread_create(finish_at_once, nullptr, 0, 0, 0, &t), 0);
    unsigned int result = 0;
    // The limit of 10 seconds is only an upper bound, as the thread returns at once. 0x100000009
    // cut to 32 bits is 9.
    EXPECT_EQ(systhread_timedjoin(t, &result, 10000), 0);
    EXPECT_EQ(result, 9u);
}

TEST(SysthreadJoin, NullThreadIsRefused)
{
    unsigned int result = 0;
    EXPECT_EQ(systhread_join(nullptr, &result), -1);
    EXPECT_EQ(systhread_timedjoin(nullptr, &result, 10), -1);
}

TEST(SysthreadKey, DestructorIsRefusedWithAnError)
{
    kiv::test::LogCapture log;
    t_systhread_key key = 0;
    EXPECT_EQ(systhread_key_create(&key, [](void*) {}), -1);
    EXPECT_TRUE(log.contains("systhread_key_create: destructor must be NULL!"));
    EXPECT_EQ(systhread_key_create(nullptr, nullptr), -1);
}

TEST(SysthreadKey, ValuesBelongToTheirThread)
{
    t_systhread_key key = 0;
    ASSERT_EQ(systhread_key_create(&key, nullptr), 0);
    int mine = 0;
    EXPECT_EQ(systhread_setspecific(key, &mine), 0);
    // Starts out non-null, so the null seen afterwards must have come from the other thread's
    // read.
    void* other = &mine;
    std::thread([&] { other = systhread_getspecific(key); }).join();
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(systhread_getspecific(key), &mine);
    EXPECT_EQ(systhread_key_delete(key), 0);
}

TEST(SysthreadMarks, AudioCountersNestAndStayWithTheirThread)
{
    struct Counter {
        void (*begin)();
        void (*end)();
        long (*test)();
    };
    const Counter counters[] = {
        {systhread_markasaudiothread_begin, systhread_markasaudiothread_end, systhread_isaudiothread},
        {systhread_inaudioperform_begin, systhread_inaudioperform_end, systhread_inaudioperform},
    };
    for (const auto& c : counters) {
        EXPECT_EQ(c.test(), 0);
        c.begin();
        c.begin();
        // Two begins and one end leave a depth of one, so the mark must still hold; a plain on/off
        // flag would already be cleared.
        c.end();
        EXPECT_NE(c.test(), 0);
        long elsewhere = -1;
        std::thread([&] { elsewhere = c.test(); }).join();
        EXPECT_EQ(elsewhere, 0);
        c.end();
        EXPECT_EQ(c.test(), 0);
    }
}

std::atomic<int> s_exit_hook_calls{0};

void* mark_as_timer_thread(void* arg)
{
    if (arg)
        systhread_settimermark(1);
    return nullptr;
}

TEST(SysthreadMarks, ThreadEndRunsTheExitHookOnlyForTheTimerThread)
{
    s_exit_hook_calls = 0;
    systhread_set_timerthread_exit_hook([] { s_exit_hook_calls++; });
    int marked = 1;
    // One unmarked and one marked thread end here, so a hook that ran for both would count 2, and
    // one that ran for neither 0.
    for (void* arg : {static_cast<void*>(nullptr), static_cast<void*>(&marked)}) {
        t_systhread t = nullptr;
        ASSERT_EQ(systhread_create(mark_as_timer_thread, arg, 0, 0, 0, &t), 0);
        ASSERT_EQ(systhread_join(t, nullptr), 0);
    }
    // Removed so that threads ended by later tests do not call it.
    systhread_set_timerthread_exit_hook(nullptr);
    EXPECT_EQ(s_exit_hook_calls.load(), 1);
    EXPECT_EQ(systhread_hastimermark(), 0);
}

TEST(SysthreadMainThread, IsTheThreadThatStartedTheKernel)
{
    EXPECT_EQ(systhread_ismainthread(), 1);  // before start-up: the process's first thread
    systhread_init();
    EXPECT_EQ(systhread_ismainthread(), 1);
    long elsewhere = -1;
    std::thread([&] {
        systhread_init();  // a second start-up call records nothing new
        elsewhere = systhread_ismainthread();
    }).join();
    EXPECT_EQ(elsewhere, 0);
    EXPECT_EQ(systhread_ismainthread(), 1);

    // A host thread that runs the queue passes can take the role over.
    std::thread([&] {
        // The role goes to the calling thread, even one about to end, so the first thread loses it
        // until it claims it again below.
        systhread_setmainthread();
        elsewhere = systhread_ismainthread();
    }).join();
    EXPECT_EQ(elsewhere, 1);
    EXPECT_EQ(systhread_ismainthread(), 0);
    // Hands the role back to the thread the tests run on.
    systhread_setmainthread();
    EXPECT_EQ(systhread_ismainthread(), 1);
}

}  // namespace
