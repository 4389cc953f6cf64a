#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "background_support.h"
#include "kiv/kernel.h"
#include "classes/method_call.h"

namespace {

using kiv::test::eventually;

// Tasks that wait at a gate until a test opens it, counting what ran.
struct Gate {
    std::atomic<bool> open{false};
    std::atomic<int> entered{0};
    std::atomic<int> tasks{0};
    std::atomic<int> completions{0};
    std::atomic<int> on_main{0};
};

void gated_task(void* owner, void*, t_backgroundtask_request*)
{
    auto* g = static_cast<Gate*>(owner);
    ++g->entered;
    while (!g->open)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ++g->tasks;
}

void counted_task(void*, void* arg, t_backgroundtask_request*)
{
    ++static_cast<Gate*>(arg)->tasks;
}

void counted_completion(void*, void* arg, t_backgroundtask_request*)
{
    auto* g = static_cast<Gate*>(arg);
    ++g->completions;
    g->on_main += systhread_ismainthread() ? 1 : 0;
}

// The cases share one started kernel; each leaves no request of its own behind.
class BackgroundTask : public ::testing::Test {
protected:
    void SetUp() override { kiv::test::BackgroundKernel::start(); }
    void TearDown() override
    {
        blockers.open = true;
        backgroundtask_join_object(&blockers);
    }
    // Occupies that many workers until blockers.open is set.
    void occupy_workers(int n = 4)
    {
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(backgroundtask_execute(&blockers, &blockers, gated_task, nullptr, nullptr, 0), 0);
        ASSERT_TRUE(eventually([&] { return blockers.entered == n; }));
    }

    Gate blockers;
};

// The pool not made yet (a process of its own: see fresh_process.txt).
TEST(BackgroundTaskBeforePool, EveryCallAnswersZeroAndWaitsForNothing)
{
    ASSERT_EQ(kiv_core_init(6), 0);
    t_backgroundtask_request* never = reinterpret_cast<t_backgroundtask_request*>(0x1000);
    EXPECT_EQ(backgroundtask_cancel(never), 0);
    EXPECT_EQ(backgroundtask_join(never), 0);
    backgroundtask_purge_object(never);
    backgroundtask_join_object(never);
    EXPECT_EQ(kiv::test::count_threads("backgroundtask"), 0);
    kiv::test::shut_kernel_down();
}

TEST_F(BackgroundTask, CancellingAQueuedRequestDropsItAndARunningOneWaitsForIt)
{
    occupy_workers();
    Gate queued;
    t_backgroundtask_request* r = nullptr;
    ASSERT_EQ(backgroundtask_execute(nullptr, &queued, counted_task, counted_completion, &r, 0), 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->state, BACKGROUNDTASK_QUEUED);
    EXPECT_EQ(backgroundtask_cancel(r), 0);

    // A running blocker: cancel returns 1 once its task has finished. The task is let go only
    // once the cancel waits; a cancel that does not wait returns first.
    t_backgroundtask_request* running = nullptr;
    Gate one;
    ASSERT_EQ(backgroundtask_execute(&one, &one, gated_task, nullptr, &running, 0), 0);
    blockers.open = true;
    ASSERT_TRUE(eventually([&] { return one.entered == 1; }));
    std::atomic<pid_t> canceller{0};
    std::thread opener([&] {
        EXPECT_TRUE(eventually([&] { return kiv::test::thread_sleeps(canceller); }));
        one.open = true;
    });
    canceller = kiv::test::current_thread_id();
    EXPECT_EQ(backgroundtask_cancel(running), 1);
    EXPECT_EQ(one.tasks, 1);
    opener.join();
    EXPECT_EQ(queued.tasks, 0);
    EXPECT_EQ(queued.completions, 0);
    EXPECT_TRUE(eventually([] { return kiv::test::count_threads("backgroundtask") == 4; }));
}

TEST_F(BackgroundTask, MainThreadCompletionsRunAfterJoinOnTheMainThread)
{
    Gate g;
    t_backgroundtask_request* r = nullptr;
    ASSERT_EQ(backgroundtask_execute(nullptr, &g, counted_task, counted_completion, &r, BACKGROUNDTASK_FLAG_MAINTHREAD),
              0);
    const t_kiv_err joined = backgroundtask_join(r);
    EXPECT_TRUE(joined == 0 || joined == -1);  // -1: it had already finished
    EXPECT_EQ(g.tasks, 1);
    EXPECT_EQ(g.completions, 0);  // waits for the main queue
    ASSERT_TRUE(eventually([&] {
        sched_dequeue();
        return g.completions == 1;
    }));
    EXPECT_EQ(g.on_main, 1);

    // Without the flag the completion runs on the worker before join returns.
    Gate w;
    ASSERT_EQ(backgroundtask_execute(nullptr, &w, counted_task, counted_completion, &r, 0), 0);
    backgroundtask_join(r);
    ASSERT_TRUE(eventually([&] { return w.completions == 1; }));
    EXPECT_EQ(w.on_main, 0);
}

// A receiver of background messages that records the last message of each kind.
struct t_listener {
    object ob;
};
std::mutex g_heard_lock;
std::vector<std::string> g_heard;

void listener_hear(t_listener*, symbol* s, t_atom_long ac, atom* av)
{
    std::string line = s->name;
    for (t_atom_long i = 0; i < ac; ++i) {
        line += ' ';
        if (av[i].a_type == atomtype_long)
            line += std::to_string(av[i].a_w.w_long);
        else if (av[i].a_type == atomtype_symbol)
            line += av[i].a_w.w_sym->name;
        else
            line += "?";
    }
    std::lock_guard<std::mutex> hold(g_heard_lock);
    g_heard.push_back(line);
}

void listener_int(t_listener* x, t_atom_long n)
{
    atom a;
    atom_setlong(&a, n);
    listener_hear(x, gensym("int"), 1, &a);
}

kivclass* listener_class()
{
    static kivclass* c = [] {
        kivclass* k = class_new("bgtask_listener", nullptr, nullptr, sizeof(t_listener), nullptr, 0);
        class_addmethod(k, kiv::objects::as_method(&listener_hear), "list", atomtype_gimme, 0);
        class_addmethod(k, kiv::objects::as_method(&listener_hear), "go", atomtype_gimme, 0);
        class_addmethod(k, kiv::objects::as_method(&listener_int), "int", atomtype_long, 0);
        class_addmethod(k, kiv::objects::as_method(&listener_hear), "hidden", atomtype_cant, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

std::vector<std::string> heard()
{
    std::lock_guard<std::mutex> hold(g_heard_lock);
    return g_heard;
}

TEST_F(BackgroundTask, MessageRequestsChooseTheirSelectorFromTheAtoms)
{
    auto* target = static_cast<object*>(object_alloc(listener_class()));
    auto* done = static_cast<object*>(object_alloc(listener_class()));
    struct Case {
        const char* selector;
        std::vector<atom> atoms;
        const char* expected;  // null: nothing is sent
    };
    atom one, two, go, nine;
    atom_setlong(&one, 1);
    atom_setlong(&two, 2);
    atom_setsym(&go, gensym("go"));
    atom_setlong(&nine, 9);
    const Case cases[] = {
        {nullptr, {one, two}, "list 1 2"},     // a number first: "list" with every atom
        {nullptr, {go, one}, "go 1"},          // a symbol first is the selector
        {"int", {nine}, "int 9"},              // typed dispatch converts the atoms
        {"go", {}, "go"},
        {nullptr, {}, nullptr},                // no selector at all
        {"hidden", {one}, nullptr},            // not callable by message
        {"nosuch", {one}, nullptr},
    };
    atom fin;
    atom_setsym(&fin, gensym("finished"));
    for (const Case& c : cases) {
        g_heard.clear();
        t_backgroundtask_request* r = nullptr;
        std::vector<atom> av = c.atoms;
        ASSERT_EQ(backgroundtask_execute_method(target, c.selector ? gensym(c.selector) : nullptr,
                                                static_cast<t_atom_long>(av.size()), av.data(), done, gensym("go"), 1,
                                                &fin, &r, 0),
                  0);
        av.clear();  // the atoms were copied
        ASSERT_TRUE(eventually([] { return !heard().empty() && heard().back() == "go finished"; }));
        const std::vector<std::string> lines = heard();
        if (c.expected) {
            ASSERT_EQ(lines.size(), 2u) << c.expected;
            EXPECT_EQ(lines[0], c.expected);
        } else {
            EXPECT_EQ(lines.size(), 1u);
        }
    }
    object_free(target);
    object_free(done);
}

TEST_F(BackgroundTask, PurgingAnObjectCatchesItsTasksAndMessages)
{
    auto* x = static_cast<object*>(object_alloc(listener_class()));
    auto* other = static_cast<object*>(object_alloc(listener_class()));
    g_heard.clear();
    // One running task of x, then queued: a task of x, a message to x, a message that
    // reports to x, and a task of another owner.
    Gate running;
    ASSERT_EQ(backgroundtask_execute(x, &running, [](void*, void* g, t_backgroundtask_request* r) {
        gated_task(g, nullptr, r);
    }, nullptr, nullptr, 0), 0);
    ASSERT_TRUE(eventually([&] { return running.entered == 1; }));
    occupy_workers(3);
    Gate mine, others;
    atom a;
    atom_setlong(&a, 3);
    ASSERT_EQ(backgroundtask_execute(x, &mine, counted_task, counted_completion, nullptr, 0), 0);
    ASSERT_EQ(backgroundtask_execute_method(x, gensym("go"), 1, &a, nullptr, nullptr, 0, nullptr, nullptr, 0), 0);
    ASSERT_EQ(backgroundtask_execute_method(other, gensym("go"), 1, &a, x, gensym("go"), 0, nullptr, nullptr, 0), 0);
    ASSERT_EQ(backgroundtask_execute(other, &others, counted_task, nullptr, nullptr, 0), 0);

    // The running task is let go only once the purge waits for it.
    std::atomic<pid_t> purger{0};
    std::thread opener([&] {
        EXPECT_TRUE(eventually([&] { return kiv::test::thread_sleeps(purger); }));
        running.open = true;
    });
    purger = kiv::test::current_thread_id();
    backgroundtask_purge_object(x);
    EXPECT_EQ(running.tasks, 1);  // waited for
    opener.join();
    blockers.open = true;
    ASSERT_TRUE(eventually([&] { return others.tasks == 1; }));
    backgroundtask_join_object(other);
    EXPECT_EQ(mine.tasks, 0);
    EXPECT_EQ(mine.completions, 0);
    EXPECT_TRUE(heard().empty());
    object_free(x);
    object_free(other);
}

// The pool stopped for good (a process of its own: see fresh_process.txt).
class BackgroundTaskAfterQuit : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(kiv_core_init(6), 0); }
    void TearDown() override { kiv::test::shut_kernel_down(); }
};

TEST_F(BackgroundTaskAfterQuit, NothingIsQueued)
{
    Gate g;
    t_backgroundtask_request* r = nullptr;
    ASSERT_EQ(backgroundtask_execute(nullptr, &g, counted_task, nullptr, &r, 0), 0);
    backgroundtask_join(r);
    obex_shutdown();
    EXPECT_EQ(kiv::test::count_threads("backgroundtask"), 0);
    r = reinterpret_cast<t_backgroundtask_request*>(0x1);
    EXPECT_EQ(backgroundtask_execute(nullptr, &g, counted_task, nullptr, &r, 0), -1);
    EXPECT_EQ(r, nullptr);
    atom a;
    atom_setlong(&a, 1);
    EXPECT_EQ(backgroundtask_execute_method(nullptr, nullptr, 1, &a, nullptr, nullptr, 0, nullptr, nullptr, 0), -1);
}

}  // namespace
