// The feedback guard: an object whose outlet feeds its own inlet stops cleanly, on the main
// thread and on a thread with a small stack; its patcher's outlets stay disabled until the
// overflow error is dismissed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include "kernel/objects/outlet_test_support.h"
#include "messages/outlet_internal.h"

namespace {

using namespace kiv::test;

struct run_args {
    looper* x;
    t_atom_long result;
};

void* run_loop(void* p)
{
    auto a = static_cast<run_args*>(p);
    a->result = outlet_int(a->x->out, 0);
    return nullptr;
}

// Runs the loop on a new thread with the given stack size; false when it cannot start.
bool run_on_thread(run_args& a, size_t stack)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stack);
    pthread_t t;
    const bool started = pthread_create(&t, &attr, run_loop, &a) == 0;
    pthread_attr_destroy(&attr);
    if (started)
        pthread_join(t, nullptr);
    return started;
}

class FeedbackGuard : public ::testing::TestWithParam<size_t> {};

TEST_P(FeedbackGuard, LoopStopsAndDisablesThePatcherUntilDismissed)
{
    systhread_init();  // this thread is the main thread
    FakePatchers patchers;
    object* patcher = static_cast<object*>(object_alloc(plain_class()));
    auto x = static_cast<looper*>(object_alloc(looper_class()));
    object_obex_store(x, gensym("#P"), patcher);
    x->out = outlet_new(x, "int");
    ASSERT_EQ(outlet_add(x->out, x), 0);

    run_args a{x, -1};
    if (GetParam() == 0)
        run_loop(&a);
    else
        ASSERT_TRUE(run_on_thread(a, GetParam()));

    EXPECT_EQ(a.result, 1);  // the outermost send walked its list
    EXPECT_GT(x->count, 10);
    EXPECT_EQ(kiv::objects::outlet_insideoverflow_count(), 1);  // the patcher's count
    EXPECT_EQ(patchers.disabled[patcher], 1);
    EXPECT_EQ(object_patcher_outletsdisabled(x), 1);

    const t_atom_long before = x->count;
    EXPECT_EQ(outlet_int(x->out, 0), 0);  // disabled: nothing sent
    EXPECT_EQ(x->count, before);

    sched_dequeue();  // the error goes up on the main thread
    ASSERT_EQ(patchers.shown.size(), 1u);
    EXPECT_EQ(patchers.shown[0].text, "stack overflow -- outlets are disabled until this message is cleared");
    EXPECT_EQ(patchers.shown[0].patcher, patcher);
    EXPECT_EQ(patchers.shown[0].owner, &x->ob);

    outlet_rm(x->out, x);  // break the loop, then dismiss
    recorder* r = make(recorder_class());
    outlet_add(x->out, r);
    object_method(patchers.shown[0].listener, gensym("errordismissed"));
    EXPECT_EQ(patchers.disabled[patcher], 0);
    EXPECT_EQ(kiv::objects::outlet_insideoverflow_count(), 0);
    calls().clear();
    EXPECT_EQ(outlet_int(x->out, 9), 1);
    EXPECT_THAT(calls(), ::testing::ElementsAre("int 9"));

    freeobject(x);
    freeobject(r);
    freeobject(patcher);
}

// Small stacks too: no large per-thread buffer may take their room, and the guard's clean-up
// must fit in what is left.
INSTANTIATE_TEST_SUITE_P(Threads, FeedbackGuard,
                         ::testing::Values(size_t{0}, size_t{64 * 1024}, size_t{128 * 1024}, size_t{160 * 1024},
                                           size_t{192 * 1024}, size_t{256 * 1024}, size_t{512 * 1024}),
                         [](const auto& info) {
                             return info.param ? "Stack" + std::to_string(info.param / 1024) + "K" : std::string("Main");
                         });

// The patcher freed while its overflow error is still waiting to go up, or shown and never
// dismissed: the error's listener goes with it, the count is back to zero and the queued
// error never reaches the freed patcher.
TEST(FeedbackGuardPatcherFreed, ListenerGoesWithThePatcher)
{
    systhread_init();
    for (const bool shown_first : {false, true}) {
        SCOPED_TRACE(shown_first ? "error shown" : "error queued");
        FakePatchers patchers;
        object* patcher = static_cast<object*>(object_alloc(plain_class()));
        auto x = static_cast<looper*>(object_alloc(looper_class()));
        object_obex_store(x, gensym("#P"), patcher);
        x->out = outlet_new(x, "int");
        outlet_add(x->out, x);
        outlet_int(x->out, 0);
        ASSERT_EQ(kiv::objects::outlet_insideoverflow_count(), 1);
        if (shown_first) {
            sched_dequeue();
            ASSERT_EQ(patchers.shown.size(), 1u);
        }
        patchers.shown.clear();
        outlet_rm(x->out, x);
        freeobject(x);
        freeobject(patcher);
        EXPECT_EQ(kiv::objects::outlet_insideoverflow_count(), 0);
        sched_dequeue();
        EXPECT_TRUE(patchers.shown.empty());
    }
}

TEST(FeedbackGuardOutsidePatcher, ChainStopsAndNothingStaysDisabled)
{
    auto x = static_cast<looper*>(object_alloc(looper_class()));
    x->out = outlet_new(x, "int");
    outlet_add(x->out, x);
    EXPECT_EQ(outlet_int(x->out, 0), 1);
    EXPECT_EQ(kiv::objects::outlet_insideoverflow_count(), 0);
    outlet_rm(x->out, x);
    outlet_add(x->out, x);
    const t_atom_long before = x->count;
    EXPECT_EQ(outlet_int(x->out, 0), 1);  // stops again: nothing was left disabled
    EXPECT_GT(x->count - before, 10);
    freeobject(x);
}

}  // namespace
