// Mutexes, critical regions, conditions and both kinds of read-write lock.
#include <errno.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "kiv/systhread.h"

namespace {

using Clock = std::chrono::steady_clock;

// Ends the program when a test that must not hang has not finished in a very long time:
// hung lock waiters cannot be joined, so failing by exit is the only clean report.
class HangWatch {
public:
    // Starts the watching thread at once. `what` is kept as a bare pointer and printed from that
    // thread, so the text must live as long as the object; a string literal does.
    explicit HangWatch(const char* what)
        : watcher_([this, what] {
            std::unique_lock<std::mutex> lock(mutex_);
            // The predicate form checks done_ before it first sleeps, so a destructor that runs
            // before this thread gets here is still noticed, and a spurious wake-up does not end
            // the wait early.
            if (!done_cv_.wait_for(lock, std::chrono::seconds(120), [this] { return done_; })) {
                std::fprintf(stderr, "%s: hung\n", what);
                // _Exit runs no destructors and no exit handlers, either of which could block on
                // the threads that hang.
                std::_Exit(1);
            }
        })
    {
    }
    ~HangWatch()
    {
        {
            // done_ is set under the mutex, so the change cannot fall between the watcher's check
            // and its sleep and leave the join waiting out the 120 seconds.
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_one();
        watcher_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    // Declared last because members are built in this order: the thread uses the mutex, the
    // condition and the flag as soon as it runs.
    std::thread watcher_;
};

// Result of a try-enter made on another thread.
short tryenter_elsewhere(t_critical region)
{
    short result = -1;
    std::thread([&] {
        result = critical_tryenter(region);
        if (result == 0)
            critical_exit(region);
    }).join();
    return result;
}

TEST(Critical, NullIsTheGlobalRegionAndReentersOnOneThread)
{
    critical_enter(nullptr);
    critical_enter(nullptr);  // must not block
    // The null region is held here, so a refusal for g_timer_critical shows that both names lead
    // to one lock. The all-ones pointer on the next line is expected to do the same.
    EXPECT_NE(tryenter_elsewhere(g_timer_critical), 0);
    EXPECT_NE(tryenter_elsewhere(reinterpret_cast<t_critical>(~uintptr_t{0})), 0);
    critical_exit(nullptr);
    // Two enters and one exit leave a depth of one, so others are still refused; only the second
    // exit lets them in.
    EXPECT_NE(tryenter_elsewhere(nullptr), 0);
    critical_exit(nullptr);
    EXPECT_EQ(tryenter_elsewhere(nullptr), 0);
}

TEST(Critical, OwnRegionIsRecursiveAndIndependentOfTheGlobalOne)
{
    t_critical region = nullptr;
    critical_new(&region);
    ASSERT_NE(region, nullptr);
    critical_enter(region);
    // A try by the owner succeeds and counts as another level, which is why two exits follow.
    EXPECT_EQ(critical_tryenter(region), 0);
    EXPECT_NE(tryenter_elsewhere(region), 0);
    EXPECT_EQ(tryenter_elsewhere(nullptr), 0);
    critical_exit(region);
    critical_exit(region);
    EXPECT_EQ(tryenter_elsewhere(region), 0);
    critical_free(region);

    critical_new(nullptr);  // nothing to do
    critical_free(nullptr);
    critical_free(g_timer_critical);  // the global region lives on
    critical_enter(nullptr);
    critical_exit(nullptr);
}

struct MutexKind {
    long flags;
    long relock;  // a second lock by the owner: try-lock for the plain kind, else lock
};

TEST(Mutex, FlagsSelectPlainErrorCheckingOrRecursive)
{
    // Flags 3 sets both bits and is expected to behave like 2: recursion wins over error checking.
    const MutexKind kinds[] = {{0, EBUSY}, {1, EDEADLK}, {2, 0}, {3, 0}};
    for (const auto& k : kinds) {
        t_systhread_mutex m = nullptr;
        ASSERT_EQ(systhread_mutex_new(&m, k.flags), 0);
        EXPECT_EQ(systhread_mutex_lock(m), 0);
        // A blocking second lock on the plain kind would leave this thread waiting for itself, so
        // that kind is only tried.
        const long relock = k.flags == 0 ? systhread_mutex_trylock(m) : systhread_mutex_lock(m);
        EXPECT_EQ(relock, k.relock) << "flags " << k.flags;
        // A second lock that succeeded added a level and needs its own unlock before the mutex can
        // be freed.
        if (relock == 0) {
            EXPECT_EQ(systhread_mutex_unlock(m), 0);
        }
        EXPECT_EQ(systhread_mutex_unlock(m), 0);
        EXPECT_EQ(systhread_mutex_free(m), 0);
    }
}

// All threads start from one empty slot, and newlock has to create the mutex and lock it in one
// call. The counter is a plain long guarded by that mutex alone: were two mutexes made, increments
// could overlap and the total fall short of 6 * 500 = 3000.
TEST(Mutex, NewlockMakesOneMutexForRacingThreads)
{
    t_systhread_mutex slot = nullptr;
    long counter = 0;
    constexpr int kThreads = 6, kRounds = 500;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&] {
            for (int r = 0; r < kRounds; ++r) {
                ASSERT_EQ(systhread_mutex_newlock(&slot, 0), 0);
                ++counter;
                systhread_mutex_unlock(slot);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, kThreads * kRounds);
    // With a filled slot, newlock must lock the mutex already there and not replace it.
    t_systhread_mutex first = slot;
    ASSERT_EQ(systhread_mutex_newlock(&slot, 0), 0);
    EXPECT_EQ(slot, first);
    systhread_mutex_unlock(slot);
    systhread_mutex_free(slot);
    EXPECT_EQ(systhread_mutex_newlock(nullptr, 0), -1);
}

class Condition : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(systhread_mutex_new(&mutex_, 0), 0);
        ASSERT_EQ(systhread_cond_new(&cond_, 0), 0);
    }
    void TearDown() override
    {
        systhread_cond_free(cond_);
        systhread_mutex_free(mutex_);
    }
    t_systhread_mutex mutex_ = nullptr;
    t_systhread_cond cond_ = nullptr;
};

TEST_F(Condition, TimedWaitWithoutSignalTimesOutAfterTheRelativeTime)
{
    // Only a lower bound is checked, since a busy machine may wake the thread late. Zero and
    // negative times must report a time-out too, with no minimum wait.
    const struct {
        double seconds;
        std::chrono::milliseconds at_least;
    } cases[] = {{0.02, std::chrono::milliseconds(20)}, {0.0, {}}, {-3.0, {}}};
    for (const auto& c : cases) {
        systhread_mutex_lock(mutex_);
        const auto start = Clock::now();
        EXPECT_EQ(systhread_cond_timedwait(cond_, mutex_, c.seconds), ETIMEDOUT) << c.seconds;
        EXPECT_GE(Clock::now() - start, c.at_least);
        systhread_mutex_unlock(mutex_);
    }
}

TEST_F(Condition, HugeTimeOutStillWaitsForTheSignal)
{
    // 1e12 seconds is 1e21 nanoseconds, past the 9.2e18 or so that a signed 64-bit count can hold,
    // so a deadline computed carelessly could wrap into the past and time out at once.
    for (double seconds : {5.0, 1e12}) {
        bool ready = false;
        // Locked before the signaller starts: that thread blocks on the mutex until the timed wait
        // releases it, so the signal cannot come before the wait.
        systhread_mutex_lock(mutex_);
        std::thread signaller([&] {
            systhread_mutex_lock(mutex_);
            ready = true;
            systhread_cond_signal(cond_);
            systhread_mutex_unlock(mutex_);
        });
        long result = 0;
        // Loops because a condition may wake without a signal; a nonzero result ends the loop so
        // that a failure is reported and not retried.
        while (!ready && result == 0)
            result = systhread_cond_timedwait(cond_, mutex_, seconds);
        EXPECT_EQ(result, 0) << seconds;
        EXPECT_TRUE(ready);
        // Unlocked before the join, because after a failed wait the signaller may still need the
        // mutex to finish.
        systhread_mutex_unlock(mutex_);
        signaller.join();
    }
}

// ---- read-write locks ----

TEST(Rwlock, UnknownKindAndNullLockAreRefused)
{
    // Starts as a non-null value so that the check below proves the refused call cleared it.
    t_systhread_rwlock lock = reinterpret_cast<t_systhread_rwlock>(1);
    EXPECT_EQ(systhread_rwlock_new(&lock, 2), -1);
    EXPECT_EQ(lock, nullptr);
    EXPECT_EQ(systhread_rwlock_new(nullptr, 0), -1);
    for (auto op : {systhread_rwlock_rdlock, systhread_rwlock_tryrdlock, systhread_rwlock_rdunlock,
                    systhread_rwlock_wrlock, systhread_rwlock_trywrlock, systhread_rwlock_wrunlock,
                    systhread_rwlock_free})
        EXPECT_EQ(op(nullptr), -1);
}

TEST(Rwlock, SpinTimeExistsOnlyOnTheLightKind)
{
    t_systhread_rwlock platform = nullptr, lite = nullptr;
    ASSERT_EQ(systhread_rwlock_new(&platform, 0), 0);
    ASSERT_EQ(systhread_rwlock_new(&lite, 1), 0);
    // The 7.0 is a marker: it must survive the refused read on the platform kind.
    double ms = 7.0;
    EXPECT_EQ(systhread_rwlock_setspintime(platform, 3.0), -1);
    EXPECT_EQ(systhread_rwlock_getspintime(platform, &ms), -1);
    EXPECT_EQ(ms, 7.0);

    EXPECT_EQ(systhread_rwlock_getspintime(lite, &ms), 0);
    EXPECT_EQ(ms, 0.0);
    EXPECT_EQ(systhread_rwlock_setspintime(lite, 2.5), 0);
    EXPECT_EQ(systhread_rwlock_getspintime(lite, &ms), 0);
    EXPECT_EQ(ms, 2.5);
    EXPECT_EQ(systhread_rwlock_getspintime(lite, nullptr), -1);
    EXPECT_EQ(systhread_rwlock_free(platform), 0);
    EXPECT_EQ(systhread_rwlock_free(lite), 0);
}

// The parameter is the kind handed to systhread_rwlock_new, so each TEST_P body runs against both
// implementations. The free in TearDown must succeed, so a test has to release what it locked.
class RwlockKind : public ::testing::TestWithParam<long> {
protected:
    void SetUp() override { ASSERT_EQ(systhread_rwlock_new(&lock_, GetParam()), 0); }
    void TearDown() override { EXPECT_EQ(systhread_rwlock_free(lock_), 0); }

    // A try-lock made on another thread, released again when it succeeded.
    long try_elsewhere(bool write)
    {
        long result = 0;
        std::thread([&] {
            result = write ? systhread_rwlock_trywrlock(lock_) : systhread_rwlock_tryrdlock(lock_);
            if (result == 0)
                write ? systhread_rwlock_wrunlock(lock_) : systhread_rwlock_rdunlock(lock_);
        }).join();
        return result;
    }

    t_systhread_rwlock lock_ = nullptr;
};

TEST_P(RwlockKind, ManyReadersOrOneWriter)
{
    ASSERT_EQ(systhread_rwlock_rdlock(lock_), 0);
    // One reader must not keep out another, while the writer tried next has to fail.
    EXPECT_EQ(try_elsewhere(false), 0);
    EXPECT_NE(try_elsewhere(true), 0);
    EXPECT_EQ(systhread_rwlock_rdunlock(lock_), 0);

    ASSERT_EQ(systhread_rwlock_wrlock(lock_), 0);
    EXPECT_NE(try_elsewhere(false), 0);
    EXPECT_NE(try_elsewhere(true), 0);
    EXPECT_EQ(systhread_rwlock_wrunlock(lock_), 0);

    EXPECT_EQ(try_elsewhere(true), 0);
    EXPECT_EQ(try_elsewhere(false), 0);
}

// Readers and writers all at once; the writers keep two fields equal, the readers check
// them. Bounded rounds: a hang fails the test by its time limit.
TEST_P(RwlockKind, ReadersAndWritersTogetherNeverHang)
{
    // Plain fields on purpose: only the rwlock orders access to them, so a reader let in during a
    // write could see a and b differ.
    struct Shared {
        long a = 0, b = 0;
    } shared;
    std::atomic<long> torn{0};
    constexpr int kReaders = 4, kWriters = 4, kRounds = 20000;
    // Made before the threads and destroyed after the joins, so the time limit covers the whole
    // run.
    HangWatch watch("readers and writers");
    std::vector<std::thread> threads;
    for (int i = 0; i < kWriters; ++i)
        threads.emplace_back([&] {
            for (int r = 0; r < kRounds; ++r) {
                ASSERT_EQ(systhread_rwlock_wrlock(lock_), 0);
                ++shared.a;
                ++shared.b;
                systhread_rwlock_wrunlock(lock_);
            }
        });
    for (int i = 0; i < kReaders; ++i)
        threads.emplace_back([&] {
            for (int r = 0; r < kRounds; ++r) {
                ASSERT_EQ(systhread_rwlock_rdlock(lock_), 0);
                if (shared.a != shared.b)
                    ++torn;
                systhread_rwlock_rdunlock(lock_);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(torn.load(), 0);
    // 4 writers * 20000 rounds = 80000; a smaller sum means that two writers were inside together
    // and lost an increment.
    EXPECT_EQ(shared.a, long{kWriters} * kRounds);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RwlockKind, ::testing::Values(0L, 1L),
                         [](const auto& info) { return info.param == 0 ? "Platform" : "Light"; });

// A separate fixture type lets these tests be instantiated for kind 1 alone, as kind 0 refuses a
// spin time.
class LightRwlock : public RwlockKind {};

TEST_P(LightRwlock, WriterThatTimesOutLeavesTheLockFree)
{
    ASSERT_EQ(systhread_rwlock_setspintime(lock_, 5.0), 0);
    ASSERT_EQ(systhread_rwlock_rdlock(lock_), 0);
    long timed_out = 0;
    // This thread keeps its read lock until after the join, so the writer can only come back by
    // giving up after its spin time.
    std::thread([&] { timed_out = systhread_rwlock_wrlock(lock_); }).join();
    EXPECT_EQ(timed_out, -1);
    EXPECT_EQ(try_elsewhere(false), 0);  // readers are not held back by the gone writer
    EXPECT_EQ(systhread_rwlock_rdunlock(lock_), 0);

    EXPECT_EQ(systhread_rwlock_wrlock(lock_), 0);  // the next writer gets it
    EXPECT_EQ(systhread_rwlock_wrunlock(lock_), 0);
}

TEST_P(LightRwlock, ReaderThatTimesOutLeavesNoCountBehind)
{
    ASSERT_EQ(systhread_rwlock_setspintime(lock_, 5.0), 0);
    ASSERT_EQ(systhread_rwlock_wrlock(lock_), 0);
    long timed_out = 0;
    std::thread([&] { timed_out = systhread_rwlock_rdlock(lock_); }).join();
    EXPECT_EQ(timed_out, -1);
    EXPECT_EQ(systhread_rwlock_wrunlock(lock_), 0);
    // A write try succeeds only with no reader counted, so a count left by the reader that gave up
    // would show here.
    EXPECT_EQ(try_elsewhere(true), 0);  // no reader left counted
}

INSTANTIATE_TEST_SUITE_P(Kinds, LightRwlock, ::testing::Values(1L), [](const auto&) { return "Light"; });

}  // namespace
