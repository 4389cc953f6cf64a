// System queue elements and the system-queue pass.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "kernel/objects/object_test_support.h"
#include "kiv/kernel.h"
#include "kiv/qelem.h"

namespace {

using ::testing::ElementsAre;

// Raised by the trigger that SetUp installs, so it counts how often the queue asked for a pass.
// Asking runs nothing here: the tests start each pass themselves with sysqelem_dequeue.
std::atomic<int> g_system_triggers{0};
void count_system_trigger()
{
    g_system_triggers.fetch_add(1);
}

struct Run {
    std::intptr_t arg;
    t_sysqelem* element;
};
std::vector<Run> g_system_runs;
void record_system_run(void* arg, t_sysqelem* element)
{
    g_system_runs.push_back({reinterpret_cast<std::intptr_t>(arg), element});
}

std::vector<std::intptr_t> args_run()
{
    std::vector<std::intptr_t> a;
    for (const Run& r : g_system_runs)
        a.push_back(r.arg);
    return a;
}

class SystemQueue : public ::testing::Test {
protected:
    void SetUp() override
    {
        systhread_init();
        sysqelem_initclass();
        sysqelem_set_triggersysqelemdequeuemethod(count_system_trigger);
        g_system_triggers = 0;
        g_system_runs.clear();
    }
    void TearDown() override
    {
        // The throttle outlives a test, and RunsInOrderOfSettingWithinTheThrottle expects to find
        // 1000 as the old value.
        sysqelem_setthrottle(1000, nullptr);
        // Frees whatever make handed out, so a test that frees an element itself must first drop
        // it from made_, or it would be freed twice.
        for (t_sysqelem* q : made_)
            object_free(q);
        sysqelem_set_triggersysqelemdequeuemethod(nullptr);
    }

    t_sysqelem* make(std::intptr_t tag)
    {
        // The tag travels as the pointer argument and is never dereferenced; record_system_run
        // casts it back to an integer.
        t_sysqelem* q = sysqelem_new(reinterpret_cast<void*>(tag), record_system_run, nullptr, nullptr);
        made_.push_back(q);
        return q;
    }

    std::vector<t_sysqelem*> made_;
};

TEST_F(SystemQueue, ElementIsAnObjectOfClassSysqelem)
{
    t_sysqelem* q = make(1);
    ASSERT_NE(q, nullptr);
    EXPECT_STREQ(object_classname(q)->name, "sysqelem");
    EXPECT_EQ(class_findbyname(gensym("nobox"), gensym("sysqelem")), object_class(q));
}

TEST_F(SystemQueue, SetTwiceRunsOnceWithTheElement)
{
    t_sysqelem* q = make(5);
    sysqelem_set(q);
    sysqelem_set(q);
    // The second set finds the element already queued, so it neither asks for another pass nor
    // adds a second run.
    EXPECT_EQ(g_system_triggers, 1);
    sysqelem_dequeue();
    ASSERT_EQ(g_system_runs.size(), 1u);
    EXPECT_EQ(g_system_runs[0].arg, 5);
    EXPECT_EQ(g_system_runs[0].element, q);
    EXPECT_EQ(g_system_triggers, 1);
}

TEST_F(SystemQueue, UnsetAnswersWhetherItTookTheElementOut)
{
    t_sysqelem* q = make(1);
    EXPECT_EQ(sysqelem_unset(q), 0);  // never set
    sysqelem_set(q);
    EXPECT_EQ(sysqelem_unset(q), 1);
    EXPECT_EQ(sysqelem_unset(q), 0);
    sysqelem_dequeue();
    EXPECT_TRUE(g_system_runs.empty());
}

TEST_F(SystemQueue, RunsInOrderOfSettingWithinTheThrottle)
{
    t_sysqelem* a = make(1);
    t_sysqelem* b = make(2);
    t_sysqelem* c = make(3);
    long old = 0;
    sysqelem_setthrottle(2, &old);
    EXPECT_EQ(old, 1000);
    sysqelem_set(c);
    sysqelem_set(a);
    sysqelem_set(b);
    sysqelem_dequeue();
    // The set order is c, a, b, so with a throttle of 2 the first pass runs tags 3 and 1 and
    // leaves 2. The first set asked for one pass and the leftover asks for another, which makes
    // two triggers.
    EXPECT_THAT(args_run(), ElementsAre(3, 1));
    EXPECT_EQ(g_system_triggers, 2);  // one left: asked again
    sysqelem_dequeue();
    EXPECT_THAT(args_run(), ElementsAre(3, 1, 2));
    EXPECT_EQ(g_system_triggers, 2);
    sysqelem_setthrottle(-1, &old);
    EXPECT_EQ(old, 2);
}

TEST_F(SystemQueue, MessagesAndFreeingActOnTheQueue)
{
    t_sysqelem* a = make(1);
    t_sysqelem* b = make(2);
    object_method(a, gensym("set"));
    object_method(b, gensym("set"));
    object_method(a, gensym("unset"));
    // b was made last, so pop_back drops exactly that element from the ones TearDown frees.
    made_.pop_back();
    object_free(b);  // its free method takes it out
    sysqelem_dequeue();
    EXPECT_TRUE(g_system_runs.empty());
}

}  // namespace
