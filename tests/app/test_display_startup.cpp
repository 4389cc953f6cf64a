// The program's start-up prepares Xlib for the windows the toolkit opens later.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "kiv/x11_window.h"
#include "shell/startup.h"

namespace {

// A window manager that quit leaves its check window's id on the root window. Asking that
// window whether a manager runs is an X error, which Xlib's own handler ends the process on.
TEST(DisplayStartUp, AnXErrorAfterStartUpDoesNotEndTheProgram)
{
    ASSERT_EQ(kiv::app::start_layers(kiv::app::CommandLine{}), 0);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        kiv::app::stop_layers();
        GTEST_SKIP() << "needs an X display";
    }
    const Window root = DefaultRootWindow(display);
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Window gone = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(display, gone);
    XChangeProperty(display, root, check, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&gone), 1);

    EXPECT_FALSE(kiv_x11_wm_present(display));

    XDeleteProperty(display, root, check);
    XCloseDisplay(display);
    kiv::app::stop_layers();
}

}  // namespace
