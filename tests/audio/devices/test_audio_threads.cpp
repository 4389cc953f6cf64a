// The audio worker threads' count, their real-time scheduling, and an IO path that allocates
// nothing and takes no lock.
#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "audio/devices/audio_devices_fixture.h"
#include "kiv/sysparallel.h"
#include "support/eventually.h"
#include "support/log_capture.h"

// Allocations and lock takings on the fake device's thread while it is inside the IO callback:
// the sanitizer's allocator hook, and the mutex lock interposed for the whole program.
namespace {
std::atomic<long> g_io_allocations{0};
std::atomic<long> g_io_locks{0};
}  // namespace

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                          void (*)(const volatile void*)) __attribute__((weak));
extern "C" int pthread_mutex_lock(pthread_mutex_t* m)
{
    using lock_fn = int (*)(pthread_mutex_t*);
    static const lock_fn real = reinterpret_cast<lock_fn>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    if (kiv::test::t_in_io_callback)
        ++g_io_locks;
    return real(m);
}

namespace kiv::test {
namespace {

void count_allocation(const volatile void*, size_t)
{
    if (t_in_io_callback)
        ++g_io_allocations;
}
void count_nothing(const volatile void*) {}

TEST(AudioThreads, Constraints)
{
    const struct {
        double rate;
        long size;
        t_atom_ulong period, computation;
    } cases[] = {
        {44100.0, 512, 11609977, 5804988},
        {48000.0, 256, 5333333, 2666666},
        {0.0, 512, 0, 0},
    };
    for (const auto& c : cases) {
        const t_audiothread_constraints got = jaudiowrapper_threadconstraints(c.rate, c.size);
        EXPECT_EQ(got.period, c.period) << c.rate;
        EXPECT_EQ(got.computation, c.computation) << c.rate;
        EXPECT_EQ(got.constraint, c.period) << c.rate;
    }
}

TEST_F(AudioDevices, ThreadCountIsThePhysicalCoreCount)
{
    long count = 0;
    count = long(reinterpret_cast<t_atom_long>(object_method(wrapper("Fake"), gensym("audiothreadcount"))));
    EXPECT_EQ(count, sysparallel_physical_processorcount());
    count = long(reinterpret_cast<t_atom_long>(object_method(wrapper("FakeEmpty"), gensym("audiothreadcount"))));
    EXPECT_EQ(count, sysparallel_physical_processorcount());
}

// The kernel's scheduling attributes of the calling thread.
struct Attr {
    uint32_t size, policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtime, deadline, period;
};

TEST_F(AudioDevices, JoiningGivesRealTimeWhenThePlatformAllows)
{
    object* x = wrapper("Fake");
    call(x, "setsamplerate", t_atom_long{44100});
    call(x, "setvectorsize", t_atom_long{512});
    call(x, "start");
    LoggerRunning running;
    LogCapture log;
    void* handle = reinterpret_cast<void*>(1);
    Attr attr{};
    std::thread worker([&] {
        handle = object_method(x, gensym("audiothreadjoin"));
        syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0);
        object_method(x, gensym("audiothreadleave"), handle);
    });
    worker.join();
    call(x, "stop");
    EXPECT_EQ(handle, nullptr);
    if (attr.policy == SCHED_DEADLINE) {
        EXPECT_EQ(attr.period, 11609977u);
        EXPECT_EQ(attr.deadline, 11609977u);
        EXPECT_EQ(attr.runtime, 5804988u);
    } else if (attr.policy != SCHED_FIFO) {
        EXPECT_EQ(attr.policy, uint32_t(SCHED_OTHER));
        bool said = false;
        for (const std::string& line : log.lines())
            said = said || line.find("audio thread: no real-time scheduling") != std::string::npos;
        EXPECT_TRUE(said);
    }
    // Without a device nothing changes; leaving with no handle does nothing.
    EXPECT_EQ(object_method(wrapper("FakeEmpty"), gensym("audiothreadjoin")), nullptr);
    object_method(x, gensym("audiothreadleave"), nullptr);
}

void silent_io(object*, const float* const* in, long nin, float* const* out, long nout, long n)
{
    for (long c = 0; c < nout; ++c)
        for (long i = 0; i < n; ++i)
            out[c][i] = c < nin ? in[c][i] : 0.0f;
}

TEST_F(AudioDevices, IoPathAllocatesNothingAndTakesNoLock)
{
    if (!__sanitizer_install_malloc_and_free_hooks)
        GTEST_SKIP() << "no allocator hook in this build";
    fake_settings().callbacks = 10000;
    g_io_allocations = 0;
    g_io_locks = 0;
    object* x = wrapper("Fake");
    call(x, "setiocallback", &silent_io);
    call(x, "setsamplerate", t_atom_long{44100});
    call(x, "setvectorsize", t_atom_long{64});
    // Hooks stay for the process (there is no removing them); they count only in the callback.
    static const bool hooked = __sanitizer_install_malloc_and_free_hooks(&count_allocation, &count_nothing) != 0;
    ASSERT_TRUE(hooked);
    call(x, "start");
    const bool done = eventually([] { return fake_settings().calls == 10000; });
    call(x, "stop");
    ASSERT_TRUE(done);
    EXPECT_EQ(g_io_allocations, 0);
    EXPECT_EQ(g_io_locks, 0);
    // The check sees what it looks for: a lock taken in the callback counts.
    t_in_io_callback = true;
    std::mutex m;
    m.lock();
    m.unlock();
    t_in_io_callback = false;
    EXPECT_EQ(g_io_locks, 1);
}

}  // namespace
}  // namespace kiv::test
