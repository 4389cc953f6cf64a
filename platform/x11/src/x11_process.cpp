#include "kiv/x11_process.h"

#include <X11/Xlib.h>

namespace {

int ignore_error(Display*, XErrorEvent*)
{
    return 0;
}

}  // namespace

extern "C" int kiv_x11_keep_window_protocols(void)
{
    // Atoms live until the server resets, which it does when its last client leaves: the
    // connection stays open.
    static Display* const display = XOpenDisplay(nullptr);
    if (!display)
        return -1;
    char wm_protocols[] = "WM_PROTOCOLS";
    char wm_delete_window[] = "WM_DELETE_WINDOW";
    char wm_take_focus[] = "WM_TAKE_FOCUS";
    char* names[] = {wm_protocols, wm_delete_window, wm_take_focus};
    Atom atoms[3] = {};
    XInternAtoms(display, names, 3, False, atoms);
    XSync(display, False);
    return 0;
}

extern "C" int kiv_x11_prepare_process(void)
{
    const int threads = XInitThreads();
    XSetErrorHandler(ignore_error);
    return threads ? 0 : -1;
}
