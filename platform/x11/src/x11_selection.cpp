/*
 * Fetches the clipboard by asking its owner to write the data into a property on a small window
 * that is never mapped, then waits for the answer until a deadline. Reads and change counting
 * share one event queue, which drain empties, so owner changes that arrive during a read are still
 * counted. The handle has no lock, so calls on it must be made one at a time.
 */
#include "kiv/x11_selection.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

struct kiv_x11_selection {
    Display* display = nullptr;
    Window window = 0;
    Atom clipboard = None;
    Atom property = None;
    // The server assigns extension event numbers at run time, so XFixes events are recognised by
    // their offset from this base.
    int fixes_event_base = 0;
    bool watches = false;
    long changes = 0;
};

namespace {

// Counts the owner changes among the events already received; keeps the SelectionNotify that
// answers a request for the target when asked for one (a late answer to an earlier request that
// timed out is dropped).
bool drain(kiv_x11_selection* s, XEvent* notify, Atom target = None)
{
    bool found = false;
    while (XPending(s->display) > 0) {
        XEvent e;
        XNextEvent(s->display, &e);
        if (s->watches && e.type == s->fixes_event_base + XFixesSelectionNotify)
            ++s->changes;
        else if (notify && e.type == SelectionNotify && e.xselection.requestor == s->window
                 && e.xselection.selection == s->clipboard && e.xselection.target == target) {
            *notify = e;
            found = true;
        }
    }
    return found;
}

// Copies the delivered property into a malloc'd block, since Xlib's own buffer must go back
// through XFree. The read also deletes the property once it has been read to its end.
char* take_property(kiv_x11_selection* s, size_t* length)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Up to 64 MB in one piece; the incremental protocol is not followed.
    if (XGetWindowProperty(s->display, s->window, s->property, 0, 16L * 1024 * 1024, True, AnyPropertyType, &type,
                           &format, &count, &after, &data) != Success)
        return nullptr;
    char* out = nullptr;
    const Atom incr = XInternAtom(s->display, "INCR", False);
    // Only 8-bit data is taken as bytes; an INCR reply merely announces a transfer in pieces, so
    // it gives null.
    if (data && format == 8 && type != incr) {
        out = static_cast<char*>(std::malloc(count + 1));
        if (out) {
            std::memcpy(out, data, count);
            out[count] = 0;
            *length = count;
        }
    }
    if (data)
        XFree(data);
    return out;
}

}  // namespace

extern "C" {

kiv_x11_selection* kiv_x11_selection_open(void)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return nullptr;
    auto* s = new kiv_x11_selection;
    s->display = d;
    s->window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    s->clipboard = XInternAtom(d, "CLIPBOARD", False);
    s->property = XInternAtom(d, "KIV_CLIPBOARD", False);
    int error_base = 0;
    if (XFixesQueryExtension(d, &s->fixes_event_base, &error_base)) {
        // The two extra masks also report an owner that vanishes because its window is destroyed
        // or its client disconnects.
        XFixesSelectSelectionInput(d, DefaultRootWindow(d), s->clipboard,
                                   XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask
                                       | XFixesSelectionClientCloseNotifyMask);
        s->watches = true;
    }
    XSync(d, False);
    return s;
}

void kiv_x11_selection_close(kiv_x11_selection* s)
{
    if (!s)
        return;
    XDestroyWindow(s->display, s->window);
    XCloseDisplay(s->display);
    delete s;
}

Window kiv_x11_selection_owner(kiv_x11_selection* s)
{
    return s ? XGetSelectionOwner(s->display, s->clipboard) : None;
}

char* kiv_x11_selection_read(kiv_x11_selection* s, const char* target, int timeout_ms, size_t* length)
{
    if (!s || !target)
        return nullptr;
    size_t ignored = 0;
    if (!length)
        length = &ignored;
    *length = 0;
    const Atom wanted = std::strcmp(target, "STRING") == 0 ? XA_STRING : XInternAtom(s->display, target, False);
    // Clears out leftover answers before the new request, while still counting owner changes.
    drain(s, nullptr);
    XConvertSelection(s->display, s->clipboard, wanted, s->property, s->window, CurrentTime);
    // The request must leave Xlib's output buffer before poll sleeps, or the owner would not hear
    // of it.
    XFlush(s->display);
    // The deadline is fixed once, so unrelated events that wake poll do not prolong the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    XEvent notify;
    for (;;) {
        // The queue is checked before polling because Xlib may already have read the answer, and
        // the socket would then show nothing. With a timeout of 0 this check still runs once.
        if (drain(s, &notify, wanted))
            break;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return nullptr;
        pollfd p{ConnectionNumber(s->display), POLLIN, 0};
        poll(&p, 1, static_cast<int>(left));
    }
    // An owner that refuses the target answers with no property.
    if (notify.xselection.property == None)
        return nullptr;
    return take_property(s, length);
}

int kiv_x11_selection_watches(kiv_x11_selection* s)
{
    return s && s->watches ? 1 : 0;
}

long kiv_x11_selection_changes(kiv_x11_selection* s)
{
    if (!s)
        return 0;
    drain(s, nullptr);
    return s->changes;
}

}
