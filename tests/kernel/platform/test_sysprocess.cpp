#include <gtest/gtest.h>

#include <limits.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "kernel/platform/kernel_threads_support.h"
#include "kiv/kernel.h"
#include "platform/sysprocess_args.h"

namespace {

using kiv::sysprocess::split_arguments;
using kiv::test::eventually;
using Words = std::vector<std::string>;

TEST(SysprocessArguments, SplitsOnBlanksOutsideQuotesAndEscapes)
{
    const struct {
        const char* text;
        Words words;
    } cases[] = {
        {R"(-a "b c" d\ e)", {"-a", "b c", "d e"}},
        {R"(x"y z")", {"y z"}},              // text before an opening quote is dropped
        {"  one   two ", {"one", "two"}},
        {R"("" a)", {"a"}},                  // empty quotes give no word
        {R"(a "b c)", {"a", "b c"}},         // an unclosed quote runs to the end
        {R"("p\ q")", {R"(p\ q)"}},          // quoted text is kept as it is
        {R"(a\"b)", {R"(a\"b)"}},            // an escaped quote is an ordinary character
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(split_arguments(c.text, SYSPROCESS_MAX_ARGS), c.words) << c.text;
    EXPECT_TRUE(split_arguments(nullptr, SYSPROCESS_MAX_ARGS).empty());
}

class Sysprocess : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kiv_core_init(6), 0);
        folder_ = std::filesystem::temp_directory_path() / ("kiv_sysprocess_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(folder_);
        kiv::test::shut_kernel_down();
    }
    // Launches and waits for the program to end.
    void run(const char* program, const std::string& arguments)
    {
        const t_atom_long pid = sysprocess_launch(program, arguments.c_str());
        ASSERT_GT(pid, 0);
        int status = -1;
        ASSERT_TRUE(eventually([&] { return sysprocess_isrunning_with_returnvalue(pid, &status) == 0; }));
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(folder_ + "/" + name); }

    std::string folder_;
    kiv::test::ConsoleLines console_;
};

TEST_F(Sysprocess, LaunchedProgramsGetTheWordsWithoutAShell)
{
    // touch makes one file per word.
    run("/usr/bin/touch", "\"" + folder_ + "/b c\" " + folder_ + "/d\\ e " + folder_ + "/'$(x)'");
    EXPECT_TRUE(exists("b c"));
    EXPECT_TRUE(exists("d e"));
    EXPECT_TRUE(exists("'$(x)'"));
    EXPECT_FALSE(console_.has("too many arguments"));

    std::string many;
    for (int i = 1; i <= 63; ++i)
        many += folder_ + "/f" + std::to_string(i) + " ";
    run("/usr/bin/touch", many);
    EXPECT_TRUE(exists("f62"));
    EXPECT_FALSE(exists("f63"));
    EXPECT_TRUE(console_.has("sysprocess_launch: too many arguments, skipping " + folder_ + "/f1 "));

    EXPECT_EQ(sysprocess_launch("", "a"), 0);
    EXPECT_EQ(sysprocess_launch(nullptr, "a"), 0);
    EXPECT_EQ(sysprocess_launch((folder_ + "/missing").c_str(), ""), -1);
}

TEST_F(Sysprocess, RunningKillingAndFinding)
{
    EXPECT_EQ(sysprocess_isrunning(1), 1);  // exists, not a child
    EXPECT_EQ(sysprocess_isrunning(sysprocess_getcurrentid()), 1);
    // Ids that name groups or nothing are no process.
    for (t_atom_long pid : {t_atom_long{0}, t_atom_long{-1}, t_atom_long{INT_MAX}, t_atom_long{1} << 40})
        EXPECT_EQ(sysprocess_isrunning(pid), 0) << pid;

    const t_atom_long child = sysprocess_launch("/bin/sleep", "10");
    ASSERT_GT(child, 0);
    EXPECT_EQ(sysprocess_isrunning(child), 1);
    EXPECT_EQ(sysprocess_getid("/bin/sleep") > 0, true);
    EXPECT_EQ(sysprocess_kill(child), 0);
    EXPECT_EQ(sysprocess_isrunning(child), 0);
    EXPECT_EQ(sysprocess_kill(child), -1);

    char* path = nullptr;
    ASSERT_EQ(sysprocess_getpath(getpid(), &path), 0);
    EXPECT_EQ(std::string(path), std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_NE(sysprocess_getid(path), 0);
    sysmem_freeptr(path);
    EXPECT_EQ(sysprocess_getpath(INT_MAX, &path), -1);
    EXPECT_EQ(path, nullptr);

    EXPECT_NE(sysprocess_fitsarch(getpid()), 0);
    EXPECT_EQ(sysprocess_fitsarch(INT_MAX), 0);
    // No window system answers in the kernel alone.
    EXPECT_EQ(sysprocess_activate(getpid()), -1);
    EXPECT_EQ(sysprocess_isfront(), 0);
}

TEST_F(Sysprocess, ABundleFolderRunsItsExecutable)
{
    const std::string exe_folder = folder_ + "/Tool.app/Contents/Linux-x86_64";
    std::filesystem::create_directories(exe_folder);
    std::filesystem::copy_file("/usr/bin/touch", exe_folder + "/Tool");
    char out[2048];
    EXPECT_EQ(sysprocess_execpath((folder_ + "/Tool.app").c_str(), out), 1);
    EXPECT_EQ(std::string(out), exe_folder + "/Tool");
    EXPECT_EQ(sysprocess_execpath("/bin/sleep", out), 0);
    EXPECT_EQ(std::string(out), "/bin/sleep");
    run((folder_ + "/Tool.app").c_str(), folder_ + "/made");
    EXPECT_TRUE(exists("made"));
}

std::atomic<int> g_called{0};
void note_end(void* arg)
{
    ++g_called;
    *static_cast<bool*>(arg) = true;
}

void note_control(void* arg)
{
    static_cast<std::atomic<bool>*>(arg)->store(true);
}

// Waits for a later call back: a watcher made now, of a process that ends at once, calls back
// at its thread's first test of the process; the watcher threads started before have tested
// theirs by then as well. False when it never came.
bool later_call_back()
{
    std::atomic<bool> seen{false};
    object* control = sysprocesswatcher_new(sysprocess_launch("/bin/true", ""), note_control, &seen);
    const bool came = eventually([&] { return seen.load(); });
    object_free(control);
    return came;
}

// Another waiter (a watcher's thread) may collect the child between the kill and its collection:
// the child was still killed.
TEST_F(Sysprocess, AKilledChildCollectedByAnotherWaiterIsKilled)
{
    for (int round = 0; round < 20; ++round) {
        const t_atom_long child = sysprocess_launch("/bin/sleep", "30");
        ASSERT_GT(child, 0);
        std::thread waiter([child] {
            int status = 0;
            ::waitpid(static_cast<pid_t>(child), &status, 0);
        });
        EXPECT_EQ(sysprocess_kill(child), 0) << "round " << round;
        waiter.join();
    }
}

TEST_F(Sysprocess, WatchersCallBackOnceWhenTheProcessEnds)
{
    g_called = 0;
    bool missing_seen = false;
    object* missing = sysprocesswatcher_new(INT_MAX, note_end, &missing_seen);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(object_classname(missing), gensym("sysprocesswatcher"));
    EXPECT_TRUE(eventually([&] { return g_called == 1; }));
    object_free(missing);
    EXPECT_TRUE(missing_seen);

    const t_atom_long child = sysprocess_launch("/bin/sleep", "10");
    ASSERT_GT(child, 0);
    bool ended = false;
    object* w = sysprocesswatcher_new(child, note_end, &ended);
    EXPECT_EQ(object_attr_getlong(w, gensym("pid")), child);
    ASSERT_TRUE(later_call_back());
    EXPECT_EQ(g_called, 1) << "not while the process runs";
    EXPECT_EQ(sysprocess_kill(child), 0);
    EXPECT_TRUE(eventually([&] { return g_called == 2; }));
    object_free(w);
    EXPECT_TRUE(ended);

    // Freed while the process runs: back without waiting for the process, never calling back.
    const t_atom_long sleeper = sysprocess_launch("/bin/sleep", "300");
    bool never = false;
    object* early = sysprocesswatcher_new(sleeper, note_end, &never);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto began = std::chrono::steady_clock::now();
    object_free(early);
    // A hang detector, not a speed check: well below the process's life.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30));
    EXPECT_EQ(sysprocess_kill(sleeper), 0);
    ASSERT_TRUE(later_call_back());
    EXPECT_FALSE(never);
    EXPECT_EQ(g_called, 2);
}

struct SelfFreeing {
    std::atomic<object*> watcher{nullptr};
    std::atomic<bool> done{false};
};

void free_own_watcher(void* arg)
{
    auto* s = static_cast<SelfFreeing*>(arg);
    object* w = nullptr;
    while (!(w = s->watcher.load()))
        std::this_thread::yield();
    object_free(w);
    s->done = true;
}

// The threads of the process: each has an entry in /proc/self/task until it has ended.
size_t thread_count()
{
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<size_t>(std::distance(begin(tasks), end(tasks)));
}

// The process's address space in bytes. A thread that has ended without being joined or
// detached keeps its stack in it; a released stack is unmapped or reused by the next thread.
// (Counting mappings would not do: ThreadSanitizer maps bookkeeping for every new thread and
// keeps it after the thread ends.)
size_t address_space()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmSize:", 0) == 0)
            return std::stoul(line.substr(7)) * 1024;
    }
    return 0;
}

// The stack size of a thread made without one given.
size_t default_stack_size()
{
    pthread_attr_t attr;
    size_t size = 0;
    if (pthread_getattr_default_np(&attr) == 0) {
        pthread_attr_getstacksize(&attr, &size);
        pthread_attr_destroy(&attr);
    }
    return size;
}

// A watcher freed from its own callback cannot join its own thread; the thread must still be
// released, or every such watcher keeps a thread stack mapped.
TEST_F(Sysprocess, WatchersFreedFromTheirOwnCallbackLeaveNoThreadBehind)
{
    constexpr int kWatchers = 40;
    const size_t stack = default_stack_size();
    ASSERT_GT(stack, 0u);
    const size_t threads = thread_count();
    const size_t before = address_space();
    for (int i = 0; i < kWatchers; ++i) {
        SelfFreeing s;
        s.watcher = sysprocesswatcher_new(INT_MAX, free_own_watcher, &s);
        ASSERT_NE(s.watcher.load(), nullptr);
        ASSERT_TRUE(eventually([&] { return s.done.load(); }));
        ASSERT_TRUE(eventually([&] { return thread_count() <= threads; }))
            << "the watcher's thread ends after its callback";
    }
    EXPECT_LT(address_space(), before + kWatchers / 2 * stack);
}

}  // namespace
