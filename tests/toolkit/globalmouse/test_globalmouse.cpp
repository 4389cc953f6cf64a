// Objects following the mouse over the whole screen: registration, the poller's life, what a
// still, moved or modified pointer sends, and listeners freed while registered. The pointer and
// keys are driven through the X server's test extension.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <string>
#include <vector>

#include "classes/method_call.h"
#include "kiv/class.h"
#include "kiv/core.h"
#include "kiv/globalmouse.h"
#include "kiv/jtypes.h"
#include "kiv/kernel.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "support/gui_window.h"
#include "support/xtest_input.h"

namespace kiv::toolkit {
namespace {

using kiv::objects::as_method;

// What listeners received: "name selector x y flags" (view must be null, else "view!").
std::vector<std::string>& heard()
{
    static std::vector<std::string> lines;
    return lines;
}

struct t_follower {
    object ob;
    const char* name;
    bool leave_when_called;
};

void follower_record(t_follower* x, const char* selector, void* view, t_pt pt, long flags)
{
    heard().push_back(std::string(x->name) + " " + selector + " " + std::to_string(static_cast<int>(pt.x)) + " " +
                      std::to_string(static_cast<int>(pt.y)) + " " + std::to_string(flags) + (view ? " view!" : ""));
    if (x->leave_when_called)
        globalmouse_removelistener(&x->ob);
}

void follower_move(t_follower* x, void* view, t_pt pt, long flags)
{
    follower_record(x, "mousemove", view, pt, flags);
}

void follower_drag(t_follower* x, void* view, t_pt pt, long flags)
{
    follower_record(x, "mousedrag", view, pt, flags);
}

class KernelEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_EQ(kiv_core_init(0), 0);
        kivclass* c = class_new("gm_follower", nullptr, nullptr, sizeof(t_follower), nullptr, 0);
        class_addmethod(c, as_method(&follower_move), "mousemove", atomtype_cant, 0);
        class_addmethod(c, as_method(&follower_drag), "mousedrag", atomtype_cant, 0);
        class_register(gensym("nobox"), c);
    }
    void TearDown() override { kiv_core_deinit(); }
};

const auto* const kernel_started = ::testing::AddGlobalTestEnvironment(new KernelEnvironment);

class GlobalMouse : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!display)
            GTEST_SKIP() << "needs an X display";
        heard().clear();
        move_pointer(300, 200);
    }
    void TearDown() override
    {
        for (object* f : followers) {
            globalmouse_removelistener(f);
            object_free(f);
        }
        if (display) {
            test::set_key(display.get(), XK_Shift_L, false);
            test::set_button(display.get(), 1, false);
            test::set_button(display.get(), 3, false);
        }
    }

    object* follower(const char* name, bool leave_when_called = false)
    {
        auto* f = static_cast<t_follower*>(object_alloc(class_findbyname(gensym("nobox"), gensym("gm_follower"))));
        f->name = name;
        f->leave_when_called = leave_when_called;
        followers.push_back(&f->ob);
        return &f->ob;
    }

    void move_pointer(int x, int y) { test::warp_pointer(display.get(), x, y); }
    void shift(bool down) { test::set_key(display.get(), XK_Shift_L, down); }

    // Once the listeners heard this many messages in all, lets the poller's timer run several
    // of its 20 ms periods: a timer of the same period started after the poller's has run six
    // times, so the poller's has run at least five times since.
    static void let_it_poll(size_t heard_at_least = 0)
    {
        test::run_until([&] { return heard().size() >= heard_at_least; });
        struct Ticks : juce::Timer {
            int count = 0;
            void timerCallback() override { ++count; }
        } ticks;
        ticks.startTimer(20);
        EXPECT_TRUE(test::run_until([&] { return ticks.count >= 6; }));
        ticks.stopTimer();
    }

    test::TestDisplay display = test::open_test_display();
    std::vector<object*> followers;
};

TEST_F(GlobalMouse, RegistrationKeepsOneRecordAndThePollerLivesWithItsListeners)
{
    object* a = follower("a");
    // Removing an object never registered makes no poller.
    globalmouse_removelistener(a);
    EXPECT_FALSE(globalmouse_exists());

    EXPECT_EQ(globalmouse_addlistener(a), 0);
    EXPECT_TRUE(globalmouse_exists());
    // The first registration polls at once; a second one of the same object does nothing.
    EXPECT_EQ(heard(), (std::vector<std::string>{"a mousemove 300 200 0"}));
    EXPECT_EQ(globalmouse_addlistener(a), 0);
    EXPECT_EQ(globalmouse_count(), 1);
    EXPECT_EQ(heard().size(), 1u);

    // Another object is told straight away, and so is every one registered before, newest first.
    heard().clear();
    object* b = follower("b");
    globalmouse_addlistener(b);
    EXPECT_EQ(heard(), (std::vector<std::string>{"b mousemove 300 200 0", "a mousemove 300 200 0"}));

    globalmouse_removelistener(follower("never"));
    EXPECT_EQ(globalmouse_count(), 2);
    globalmouse_removelistener(a);
    EXPECT_TRUE(globalmouse_exists());
    globalmouse_removelistener(b);
    EXPECT_FALSE(globalmouse_exists());

    // A later registration makes a new poller, which polls at once.
    heard().clear();
    globalmouse_addlistener(a);
    EXPECT_TRUE(globalmouse_exists());
    EXPECT_EQ(heard(), (std::vector<std::string>{"a mousemove 300 200 0"}));
}

TEST_F(GlobalMouse, OnlyChangesOfPositionOrModifiersAreSent)
{
    globalmouse_addlistener(follower("a"));
    let_it_poll();
    // Holding still sends nothing after the first poll.
    EXPECT_EQ(heard(), (std::vector<std::string>{"a mousemove 300 200 0"}));

    heard().clear();
    move_pointer(310, 205);
    let_it_poll(1);
    EXPECT_EQ(heard(), (std::vector<std::string>{"a mousemove 310 205 0"}));

    // A modifier key alone sends one message, and so does letting it go.
    heard().clear();
    shift(true);
    let_it_poll(1);
    EXPECT_EQ(heard(), (std::vector<std::string>{"a mousemove 310 205 2"}));
    shift(false);
    let_it_poll(2);
    EXPECT_EQ(heard(), (std::vector<std::string>{"a mousemove 310 205 2", "a mousemove 310 205 0"}));

    // With a button held the message is "mousedrag", with the button's bit; holding it still
    // sends nothing more.
    heard().clear();
    test::set_button(display.get(), 1, true);
    move_pointer(320, 210);
    let_it_poll(1);
    ASSERT_FALSE(heard().empty());
    EXPECT_EQ(heard().back(), "a mousedrag 320 210 16");
    heard().clear();
    let_it_poll();
    EXPECT_TRUE(heard().empty());
    test::set_button(display.get(), 1, false);

    // A right-button drag is also a contextual click.
    heard().clear();
    test::set_button(display.get(), 3, true);
    move_pointer(330, 215);
    let_it_poll(1);
    ASSERT_FALSE(heard().empty());
    EXPECT_EQ(heard().back(), "a mousedrag 330 215 160");
}

TEST_F(GlobalMouse, AListenerFreedWhileRegisteredIsForgotten)
{
    object* a = follower("a");
    object* b = follower("b");
    globalmouse_addlistener(a);
    globalmouse_addlistener(b);
    object_free(b);
    std::erase(followers, b);
    EXPECT_EQ(globalmouse_count(), 1);
    object_free(a);
    std::erase(followers, a);
    EXPECT_FALSE(globalmouse_exists());

    // Nothing is called any more (a freed listener would be read after its free).
    heard().clear();
    move_pointer(280, 190);
    let_it_poll();
    EXPECT_TRUE(heard().empty());
}

TEST_F(GlobalMouse, TheLastListenerLeavingWhileCalledEndsThePoller)
{
    globalmouse_addlistener(follower("a"));
    object* leaving = follower("leaving", true);
    heard().clear();
    globalmouse_addlistener(leaving);
    EXPECT_EQ(heard(), (std::vector<std::string>{"leaving mousemove 300 200 0", "a mousemove 300 200 0"}));
    EXPECT_EQ(globalmouse_count(), 1);

    // The timer's poll calls the last listener, which unregisters: the poller goes after the call.
    auto* a = reinterpret_cast<t_follower*>(followers.front());
    a->leave_when_called = true;
    heard().clear();
    move_pointer(330, 220);
    let_it_poll(1);
    EXPECT_EQ(heard(), (std::vector<std::string>{"a mousemove 330 220 0"}));
    EXPECT_FALSE(globalmouse_exists());
}

}  // namespace
}  // namespace kiv::toolkit
