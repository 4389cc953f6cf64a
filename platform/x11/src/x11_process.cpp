#include "kiv/x11_process.h"

#include <X11/Xlib.h>

namespace {

int ignore_error(Display*, XErrorEvent*)
{
    return 0;
}

}  // namespace

extern "C" int kiv_x11_prepare_process(void)
{
    const int threads = XInitThreads();
    XSetErrorHandler(ignore_error);
    return threads ? 0 : -1;
}
