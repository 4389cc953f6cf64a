// The program brought to the front: the window manager is asked to activate the program's
// frontmost window; another process is not the program's to raise.
#include <gtest/gtest.h>

#include <unistd.h>

#include "kiv/processfront.h"
#include "kiv/sysprocess.h"
#include "support/gui_window.h"

namespace kiv::test {
namespace {

using kiv::toolkit::test::run_until;
using kiv::toolkit::test::TestWindow;

// Stands in for the window manager: takes the root window's redirected requests and records the
// window each activation request names.
class WindowManager {
public:
    explicit WindowManager(Display* d) : d_(d)
    {
        XSelectInput(d_, DefaultRootWindow(d_), SubstructureRedirectMask | SubstructureNotifyMask);
        XSync(d_, False);
    }
    ~WindowManager()
    {
        XSelectInput(d_, DefaultRootWindow(d_), NoEventMask);
        XSync(d_, False);
    }
    // The windows named by activation requests so far.
    std::vector<::Window> activated()
    {
        const Atom active = XInternAtom(d_, "_NET_ACTIVE_WINDOW", False);
        while (XPending(d_)) {
            XEvent ev;
            XNextEvent(d_, &ev);
            if (ev.type == ClientMessage && ev.xclient.message_type == active)
                seen_.push_back(ev.xclient.window);
        }
        return seen_;
    }

private:
    Display* d_;
    std::vector<::Window> seen_;
};

TEST(ProcessFront, ActivatingTheProgramAsksForItsFrontmostWindow)
{
    const auto display = kiv::toolkit::test::open_test_display();
    if (!display)
        GTEST_SKIP() << "needs an X display";
    kiv::toolkit::install_process_activation();
    TestWindow back({60, 60, 200, 100});
    TestWindow front({90, 90, 200, 100});
    ASSERT_TRUE(kiv::toolkit::test::run_until_viewable(display.get(), front.xwindow()));
    front.toFront(false);

    WindowManager wm(display.get());
    EXPECT_EQ(sysprocess_activate(getpid() + 100000), -1);
    EXPECT_EQ(sysprocess_activate(sysprocess_getcurrentid()), 0);
    EXPECT_TRUE(run_until([&] { return !wm.activated().empty(); }));
    EXPECT_EQ(wm.activated(), std::vector<::Window>{front.xwindow()});
    sysprocess_set_window_hooks(nullptr, nullptr);
}

}  // namespace
}  // namespace kiv::test
