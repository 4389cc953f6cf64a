#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "background_support.h"
#include "kiv/kernel.h"
#include "classes/method_call.h"

namespace {

using kiv::test::eventually;

std::atomic<int> g_completions{0};
std::atomic<int> g_messages{0};

void nothing(void*, void*, t_backgroundtask_request*) {}

void count_completion(void*, void*, t_backgroundtask_request*)
{
    ++g_completions;
}

void receiver_go(object*, symbol*, t_atom_long, atom*)
{
    ++g_messages;
}

kivclass* receiver_class()
{
    static kivclass* c = [] {
        kivclass* k = class_new("bgpurge_receiver", nullptr, nullptr, sizeof(object), nullptr, 0);
        class_addmethod(k, kiv::objects::as_method(&receiver_go), "go", atomtype_gimme, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

class BackgroundPurge : public ::testing::Test {
protected:
    void SetUp() override
    {
        kiv::test::BackgroundKernel::start();
        g_completions = 0;
        g_messages = 0;
    }
};

// An owner purged before it is freed is not reached by completions still waiting for the
// main thread; other owners' completions still run.
TEST_F(BackgroundPurge, DropsTheObjectsCompletionsWaitingForTheMainThread)
{
    auto* x = static_cast<object*>(object_alloc(receiver_class()));
    int other = 0;
    t_backgroundtask_request* own = nullptr;
    t_backgroundtask_request* message = nullptr;
    t_backgroundtask_request* others = nullptr;
    ASSERT_EQ(backgroundtask_execute(x, nullptr, nothing, count_completion, &own, BACKGROUNDTASK_FLAG_MAINTHREAD), 0);
    ASSERT_EQ(backgroundtask_execute_method(nullptr, nullptr, 0, nullptr, x, gensym("go"), 0, nullptr, &message,
                                            BACKGROUNDTASK_FLAG_MAINTHREAD),
              0);
    ASSERT_EQ(backgroundtask_execute(&other, nullptr, nothing, count_completion, &others,
                                     BACKGROUNDTASK_FLAG_MAINTHREAD),
              0);
    for (t_backgroundtask_request* r : {own, message, others})
        backgroundtask_join(r);  // the tasks ran; the completions wait for the main queue

    backgroundtask_purge_object(x);
    object_free(x);
    ASSERT_TRUE(eventually([] {
        sched_dequeue();
        return g_completions >= 1;
    }));
    sched_dequeue();
    EXPECT_EQ(g_completions, 1);  // only the other owner's
    EXPECT_EQ(g_messages, 0);
}

// A message request that has just finished on a worker is not searched through its freed
// record by a purge of another object (ASan reports the use after free).
TEST_F(BackgroundPurge, SearchingRunningMessageRequestsWhileTheyFinish)
{
    auto* target = static_cast<object*>(object_alloc(receiver_class()));
    int unrelated = 0;
    std::atomic<bool> done{false};
    std::thread purger([&] {
        while (!done)
            backgroundtask_purge_object(&unrelated);
    });
    atom a;
    atom_setlong(&a, 1);
    constexpr int kRequests = 2000;
    for (int i = 0; i < kRequests; ++i)
        ASSERT_EQ(backgroundtask_execute_method(target, gensym("go"), 1, &a, target, gensym("go"), 1, &a, nullptr, 0),
                  0);
    backgroundtask_join_object(target);
    done = true;
    purger.join();
    EXPECT_EQ(g_messages, 2 * kRequests);
    object_free(target);
}

std::atomic<bool> g_open{false};
std::atomic<int> g_entered{0};

void gated(void*, void*, t_backgroundtask_request*)
{
    ++g_entered;
    while (!g_open)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Waiting for a queued request, or for an object's requests, ends when another thread
// cancels or purges them, even while every worker is busy.
TEST_F(BackgroundPurge, WaitersWakeWhenQueuedRequestsAreTakenAway)
{
    g_open = false;
    g_entered = 0;
    int blocker = 0;
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(backgroundtask_execute(&blocker, nullptr, gated, nullptr, nullptr, 0), 0);
    ASSERT_TRUE(eventually([] { return g_entered == 4; }));
    int owner = 0;
    t_backgroundtask_request* r = nullptr;
    ASSERT_EQ(backgroundtask_execute(&owner, nullptr, nothing, count_completion, &r, 0), 0);
    ASSERT_EQ(backgroundtask_execute(&owner, nullptr, nothing, count_completion, nullptr, 0), 0);

    // The purge comes once both waiters wait.
    std::atomic<int> returned{0};
    std::atomic<pid_t> joiner_id{0};
    std::atomic<pid_t> object_joiner_id{0};
    std::thread joiner([&] {
        joiner_id = kiv::test::current_thread_id();
        backgroundtask_join(r);
        ++returned;
    });
    std::thread object_joiner([&] {
        object_joiner_id = kiv::test::current_thread_id();
        backgroundtask_join_object(&owner);
        ++returned;
    });
    EXPECT_TRUE(eventually(
        [&] { return kiv::test::thread_sleeps(joiner_id) && kiv::test::thread_sleeps(object_joiner_id); }));
    backgroundtask_purge_object(&owner);
    const bool woke = eventually([&] { return returned == 2; });
    g_open = true;
    joiner.join();
    object_joiner.join();
    EXPECT_TRUE(woke);
    EXPECT_EQ(g_completions, 0);
    backgroundtask_join_object(&blocker);
}

// A request that cancels, joins or purges itself from its own worker thread (an owner freed
// by its own completion does this) does not wait for itself: it finishes at once and the
// kernel still shuts down.
struct SelfCall {
    const char* name;
    bool from_completion;
    void (*call)(void* owner, t_backgroundtask_request* r);
};

const SelfCall kSelfCalls[] = {
    {"purge in task", false, [](void* o, t_backgroundtask_request*) { backgroundtask_purge_object(o); }},
    {"purge in completion", true, [](void* o, t_backgroundtask_request*) { backgroundtask_purge_object(o); }},
    {"join object in task", false, [](void* o, t_backgroundtask_request*) { backgroundtask_join_object(o); }},
    {"join in task", false, [](void*, t_backgroundtask_request* r) { EXPECT_EQ(backgroundtask_join(r), 0); }},
    {"cancel in completion", true, [](void*, t_backgroundtask_request* r) { EXPECT_EQ(backgroundtask_cancel(r), 1); }},
};

const SelfCall* g_self_call = nullptr;
std::atomic<int> g_self_returned{0};

void call_on_self(void* owner, void*, t_backgroundtask_request* r)
{
    g_self_call->call(owner, r);
    ++g_self_returned;
}

TEST_F(BackgroundPurge, RequestsCallingOnThemselvesDoNotWaitForThemselves)
{
    for (const SelfCall& c : kSelfCalls) {
        SCOPED_TRACE(c.name);
        g_self_call = &c;
        g_self_returned = 0;
        int owner = 0;
        ASSERT_EQ(backgroundtask_execute(&owner, nullptr, c.from_completion ? nothing : call_on_self,
                                         c.from_completion ? call_on_self : nullptr, nullptr, 0),
                  0);
        ASSERT_TRUE(eventually([] { return g_self_returned == 1; }));
        backgroundtask_join_object(&owner);  // and its request is gone
    }
}

// An owner that purges itself from its own task and is freed there is not reached by that
// request's completion, on the worker or on the main thread.
void purge_and_free_owner(void* owner, void*, t_backgroundtask_request*)
{
    backgroundtask_purge_object(owner);
    delete static_cast<int*>(owner);
}

void read_owner(void* owner, void*, t_backgroundtask_request*)
{
    g_completions += *static_cast<int*>(owner);
}

TEST_F(BackgroundPurge, AnOwnerPurgedInItsOwnTaskGetsNoCompletion)
{
    for (t_atom_ulong flags : {t_atom_ulong{0}, t_atom_ulong{BACKGROUNDTASK_FLAG_MAINTHREAD}}) {
        SCOPED_TRACE(flags);
        t_backgroundtask_request* r = nullptr;
        ASSERT_EQ(backgroundtask_execute(new int(1), nullptr, purge_and_free_owner, read_owner, &r, flags), 0);
        backgroundtask_join(r);
        sched_dequeue();
        EXPECT_EQ(g_completions, 0);
    }
}

}  // namespace
