// Print boxes with their popup on, in the program's own patcher windows: texts from the timer
// thread, the popup switched on and off from both threads, and the patcher freed meanwhile.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <atomic>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/bubble.h"
#include "kiv/jbox.h"
#include "kiv/jnewobject.h"
#include "kiv/jpatcher.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/qelem.h"
#include "kiv/sched.h"
#include "kiv/symbol.h"
#include "kiv/systhread.h"
#include "shell/startup.h"
#include "../toolkit/support/gui_window.h"
#include "../toolkit/support/toolkit_kernel.h"

namespace {

namespace tt = kiv::toolkit::test;

// A clock of the timer thread that prints a number every millisecond and now and then switches
// the print box's popup itself.
struct Feeder {
    std::atomic<object*> print{nullptr};
    std::atomic<long> fired{0};
    t_clock* clock = nullptr;
};

void feed(Feeder* f)
{
    object* print = f->print;
    if (!print)
        return;
    const long n = f->fired++;
    atom a;
    atom_setlong(&a, n);
    object_method_typed(print, gensym("int"), 1, &a, nullptr);
    if (n % 7 == 3) {
        atom_setlong(&a, (n / 7) % 2);
        object_method_typed(print, gensym("popup"), 1, &a, nullptr);
    }
    clock_fdelay(f->clock, 1);
}

long bubbles_on_the_desktop()
{
    long n = 0;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        n += dynamic_cast<kiv::toolkit::MyBubbleMessageComponent*>(desktop.getComponent(i)) != nullptr;
    return n;
}

class PrintPopupsInProgram : public ::testing::Test {
public:
    static void SetUpTestSuite() { ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0); }
    static void TearDownTestSuite() { kiv::app::stop_layers(); }

protected:
    tt::TestDisplay display = tt::open_test_display();
};

TEST_F(PrintPopupsInProgram, TheTimerThreadsTextsShowWhileThePopupIsSwitchedAndThePatcherGoes)
{
    ASSERT_TRUE(display);
    auto* patcher = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    ASSERT_NE(patcher, nullptr);
    object* view = jpatcher_makeview(reinterpret_cast<t_jpatcher*>(patcher), nullptr);
    ASSERT_NE(view, nullptr);
    jpatcher_vis(reinterpret_cast<t_jpatcher*>(patcher));
    sched_dequeue();
    auto* box = static_cast<object*>(
        newobject_sprintf(patcher, "@kivclass newobj @text \"print flood @popup 1\" @patching_rect 40.0 40.0 120.0 22.0"));
    ASSERT_NE(box, nullptr);
    object* print = jbox_getobject(reinterpret_cast<t_jbox*>(box));
    ASSERT_NE(print, nullptr);
    ASSERT_TRUE(tt::run_until([&] {
        void* component = nullptr;
        object_method(view, gensym("boxcomponent"), box, &component);
        return component && static_cast<juce::Component*>(component)->isShowing();
    }));

    const char overdrive = g_kiv_preempt;
    g_kiv_preempt = 1;
    Feeder f;
    f.print = print;
    f.clock = clock_new(&f, reinterpret_cast<method>(&feed));
    clock_fdelay(f.clock, 1);
    // The main thread switches the popup too, while bubbles come and go.
    bool seen = false;
    const bool ran = tt::run_until([&] {
        object_attr_setlong(print, gensym("popup"), (f.fired / 5) % 2);
        seen = seen || bubbles_on_the_desktop() > 0;
        return seen && f.fired > 300;
    }, std::chrono::seconds(60));
    // Freed as a closing window frees it: no clock of its scheduler runs meanwhile.
    const t_critical timer = scheduler_get_timer_critical(scheduler_fromobject(print));
    critical_enter(timer);
    f.print = nullptr;
    object_free(patcher);
    critical_exit(timer);
    const long fired = f.fired;
    ASSERT_TRUE(tt::run_until([&] { return f.fired == fired && tt::run_posted(); }));
    critical_enter(timer);
    object_free(f.clock);
    critical_exit(timer);
    g_kiv_preempt = overdrive;

    EXPECT_TRUE(ran) << "bubbles seen: " << seen << ", texts: " << f.fired;
    // The freed poppers' bubbles are gone, those freed on the timer thread included.
    EXPECT_TRUE(tt::run_until([] { return bubbles_on_the_desktop() == 0; }));
}

}  // namespace
