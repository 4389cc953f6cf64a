// The patcher animator: one clock steps every task; the views hear when animation starts and
// stops; cancelled, method-less and freed animatees are dropped without a call.
#include <gtest/gtest.h>

#include "kiv/jpatcheranimator.h"
#include "services/animator_clock.h"
#include "services_fixture.h"

namespace {

using namespace services_test;

struct Step {
    object* who;
    t_atom_long done;
    double progress;
    bool operator==(const Step&) const = default;
};

std::vector<Step> g_steps;
double g_now = 0;

double fake_now()
{
    return g_now;
}

// The scheduler's present time, read through a clock set to fire now.
double scheduler_now()
{
    t_clock* probe = clock_new(nullptr, nullptr);
    clock_fdelay(probe, 0);
    const double t = probe->due;
    object_free(probe);
    return t;
}

struct Animatee {
    object ob;
};

void animatee_animate(object* x, void*, t_atom_long done, double progress)
{
    g_steps.push_back({x, done, progress});
}

object* make_animatee(bool animates)
{
    const char* name = animates ? "test_animatee" : "test_still";
    kivclass* c = class_findbyname(sym("nobox"), sym(name));
    if (!c) {
        c = class_new(name, nullptr, nullptr, sizeof(Animatee), nullptr, 0);
        if (animates)
            class_addmethod(c, as_method(&animatee_animate), "animate", atomtype_cant, 0);
        class_register(sym("nobox"), c);
    }
    return static_cast<object*>(object_alloc(c));
}

// An animatee whose step frees another object (or itself) while the tick runs.
object* g_victim = nullptr;

void killer_animate(object* x, void*, t_atom_long done, double progress)
{
    g_steps.push_back({x, done, progress});
    if (object* v = g_victim) {
        g_victim = nullptr;
        object_free(v);
    }
}

object* make_killer()
{
    kivclass* c = class_findbyname(sym("nobox"), sym("test_killer"));
    if (!c) {
        c = class_new("test_killer", nullptr, nullptr, sizeof(Animatee), nullptr, 0);
        class_addmethod(c, as_method(&killer_animate), "animate", atomtype_cant, 0);
        class_register(sym("nobox"), c);
    }
    return static_cast<object*>(object_alloc(c));
}

class Animator : public PatcherWithView {
protected:
    void SetUp() override
    {
        PatcherWithView::SetUp();
        previous = kiv::editor::animator_set_clock(&fake_now);
        g_steps.clear();
        x = jpatcheranimator_get(patcher());
        ASSERT_NE(x, nullptr);
        a = make_animatee(true);
        b = make_animatee(true);
    }
    void TearDown() override
    {
        PatcherWithView::TearDown();
        kiv::editor::animator_set_clock(previous);
        for (object* o : {a, b})
            if (o)
                object_free(o);
    }
    // Ticks at `ms` after the tasks' start.
    void tickAt(double start, double ms)
    {
        g_now = start + ms;
        jpatcheranimator_tick(x);
    }

    kiv::editor::t_animator_now previous = nullptr;
    t_jpatcheranimator* x = nullptr;
    object* a = nullptr;
    object* b = nullptr;
};

TEST_F(Animator, OnePatcherOneAnimator)
{
    EXPECT_EQ(jpatcheranimator_get(patcher()), x);
    EXPECT_EQ(jpatcheranimator_get(nullptr), nullptr);
}

TEST_F(Animator, StepsRunFromStartToDoneThenTheViewsHearTheEnd)
{
    // Bounded by the scheduler's time read before and after, so a loaded machine cannot fail it.
    g_now = 1000;
    double before = scheduler_now();
    jpatcheranimator_addtask(x, a, nullptr, 100);
    EXPECT_EQ(heard, (std::vector<std::string>{"jpatcheranimator_begin"}));
    EXPECT_TRUE(clock_isset_nolock(x->clock));
    EXPECT_GE(x->clock->due, before);
    EXPECT_LE(x->clock->due, scheduler_now());

    before = scheduler_now();
    tickAt(1000, 25);
    // The clock is set again one interval ahead.
    const double due = x->clock->due;
    EXPECT_GE(due, before + 33);
    EXPECT_LE(due, scheduler_now() + 33);
    // A second task neither restarts the clock nor announces a beginning again.
    jpatcheranimator_addtask(x, b, nullptr, 0);
    EXPECT_EQ(x->clock->due, due);
    tickAt(1000, 50);
    tickAt(1000, 100);
    EXPECT_EQ(g_steps, (std::vector<Step>{{a, 0, 0.25}, {a, 0, 0.5}, {b, 1, 1.0}, {a, 1, 1.0}}));
    EXPECT_EQ(heard, (std::vector<std::string>{"jpatcheranimator_begin", "jpatcheranimator_end"}));
}

TEST_F(Animator, ADurationOfZeroEndsAtTheFirstTick)
{
    g_now = 500;
    jpatcheranimator_addtask(x, a, nullptr, 0);
    tickAt(500, 0);
    EXPECT_EQ(g_steps, (std::vector<Step>{{a, 1, 1.0}}));
}

// Tasks that end without a call: cancelled, without an "animate" method, or of a freed object.
TEST_F(Animator, DroppedTasksEndWithoutACall)
{
    struct Case {
        const char* name;
        void (*drop)(t_jpatcheranimator* x, object*& animatee);
        bool animates;
    };
    const Case cases[] = {
        {"cancelled", [](t_jpatcheranimator* x, object*& o) { jpatcheranimator_canceltasks(x, o); }, true},
        {"no animate method", [](t_jpatcheranimator*, object*&) {}, false},
        {"freed", [](t_jpatcheranimator*, object*& o) { object_free(o); o = nullptr; }, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        heard.clear();
        g_steps.clear();
        object* o = make_animatee(k.animates);
        jpatcheranimator_addtask(x, o, nullptr, 100);
        k.drop(x, o);
        // The clock runs on until its next tick finds no task.
        EXPECT_TRUE(clock_isset_nolock(x->clock));
        EXPECT_EQ(heard, (std::vector<std::string>{"jpatcheranimator_begin"}));
        jpatcheranimator_tick(x);
        EXPECT_TRUE(g_steps.empty());
        EXPECT_EQ(heard, (std::vector<std::string>{"jpatcheranimator_begin", "jpatcheranimator_end"}));
        EXPECT_EQ(linklist_getsize(x->tasks), 0);
        if (o)
            object_free(o);
    }
}

// A step that frees an animatee, the next one's or its own, drops that animatee's tasks at once.
TEST_F(Animator, AnAnimateeFreedDuringATickIsNotCalledAgain)
{
    for (bool self : {false, true}) {
        SCOPED_TRACE(self ? "frees itself" : "frees the next animatee");
        g_steps.clear();
        object* k = make_killer();
        object* v = make_animatee(true);
        g_now = 0;
        jpatcheranimator_addtask(x, k, nullptr, 100);
        jpatcheranimator_addtask(x, v, nullptr, 100);
        jpatcheranimator_addtask(x, k, nullptr, 100);
        g_victim = self ? k : v;
        tickAt(0, 10);
        tickAt(0, 20);
        if (self) {
            // k's second task went with k.
            EXPECT_EQ(g_steps, (std::vector<Step>{{k, 0, 0.1}, {v, 0, 0.1}, {v, 0, 0.2}}));
            EXPECT_EQ(linklist_getsize(x->tasks), 1);
            jpatcheranimator_canceltasks(x, v);
            object_free(v);
        } else {
            EXPECT_EQ(g_steps, (std::vector<Step>{{k, 0, 0.1}, {k, 0, 0.1}, {k, 0, 0.2}, {k, 0, 0.2}}));
            jpatcheranimator_canceltasks(x, k);
            object_free(k);
        }
        EXPECT_EQ(linklist_getsize(x->tasks), 0);
    }
}

}  // namespace
