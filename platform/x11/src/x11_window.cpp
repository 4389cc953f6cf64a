/*
 * Sets and reads window properties through Xlib for callers using a C interface: input
 * transparency, transient parent, maximised and utility state, and arbitrary text or cardinal
 * properties. Lists of atoms are read into a vector, edited and written back whole, so states the
 * code does not handle survive. Maximising takes one of two routes, depending on whether a window
 * manager is found running. Functions that change something end with XSync, so the server has
 * processed the requests when they return.
 */
#include "kiv/x11_window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// With False the atom is created when the server does not know the name yet, so a lookup does not
// fail just because nobody has used the name.
Atom atom(Display* display, const char* name)
{
    return XInternAtom(display, name, False);
}

// A 32-bit property of `type` as a list, empty when the window lacks it.
std::vector<unsigned long> read_property(Display* display, Window window, Atom property, Atom type)
{
    Atom actual_type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    // The length counts 32-bit units, so at most 1024 items are read; anything beyond that stays
    // in `remaining` and is ignored.
    if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actual_type, &format, &count,
                           &remaining, &data) == Success &&
        actual_type == type && format == 32 && data) {
        // Xlib hands out format 32 data as an array of C longs, even where a long has 64 bits.
        // Reading it as 32-bit integers would give wrong items there.
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        values.assign(items, items + count);
    }
    // Runs after a type or format mismatch too, since Xlib may have allocated a buffer in that
    // case as well.
    if (data)
        XFree(data);
    return values;
}

Window supporting_wm_window(Display* display, Window window)
{
    const auto found = read_property(display, window, atom(display, "_NET_SUPPORTING_WM_CHECK"), XA_WINDOW);
    return found.empty() ? None : static_cast<Window>(found.front());
}

}  // namespace

extern "C" {

int kiv_x11_wm_present(Display* display)
{
    // The check window names itself: a stale property left by a window manager that quit does not.
    const Window check = supporting_wm_window(display, DefaultRootWindow(display));
    // If the root names window W, W must carry the same property naming W. A missing property on
    // either gives None or a mismatch, hence 0.
    return check != None && supporting_wm_window(display, check) == check;
}

void kiv_x11_set_input_transparent(Display* display, Window window, int transparent)
{
    int event_base = 0;
    int error_base = 0;
    if (!XShapeQueryExtension(display, &event_base, &error_base))
        return;
    // An empty list of rectangles makes the input region empty, so pointer events go to whatever
    // lies below while the window stays visible. A None mask removes the region and restores the
    // default, the whole window.
    if (transparent)
        XShapeCombineRectangles(display, window, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    else
        XShapeCombineMask(display, window, ShapeInput, 0, 0, None, ShapeSet);
    // False keeps the events already queued; True would discard them.
    XSync(display, False);
}

void kiv_x11_set_transient_for(Display* display, Window window, Window parent)
{
    if (parent != None) {
        XSetTransientForHint(display, window, parent);
        XRaiseWindow(display, window);
    } else {
        XDeleteProperty(display, window, XA_WM_TRANSIENT_FOR);
    }
    XSync(display, False);
}

Window kiv_x11_get_transient_for(Display* display, Window window)
{
    Window parent = None;
    return XGetTransientForHint(display, window, &parent) ? parent : None;
}

void kiv_x11_set_maximised_state(Display* display, Window window, int maximised)
{
    const Atom state = atom(display, "_NET_WM_STATE");
    const Atom horz = atom(display, "_NET_WM_STATE_MAXIMIZED_HORZ");
    const Atom vert = atom(display, "_NET_WM_STATE_MAXIMIZED_VERT");
    // A running manager owns the state, so the change is only requested here. It may be applied
    // after this function returns, and kiv_x11_is_maximised can still report the old state for a
    // while.
    if (kiv_x11_wm_present(display)) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = window;
        ev.xclient.message_type = state;
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = maximised ? 1 : 0;  // add or remove
        ev.xclient.data.l[1] = static_cast<long>(horz);
        // One message carries both atoms, so the two directions change together.
        ev.xclient.data.l[2] = static_cast<long>(vert);
        ev.xclient.data.l[3] = 1;  // from an application
        // The event goes to the root window with the masks a window manager listens on there, not
        // to the window itself.
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    } else {
        // No manager keeps the state: the window records it itself.
        auto atoms = read_property(display, window, state, XA_ATOM);
        // Removing both first prevents duplicates: a list of ABOVE and HORZ with `maximised` set
        // becomes ABOVE, HORZ, VERT.
        std::erase_if(atoms, [&](unsigned long a) { return a == horz || a == vert; });
        if (maximised) {
            atoms.push_back(horz);
            atoms.push_back(vert);
        }
        XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
    }
    XSync(display, False);
}

int kiv_x11_is_maximised(Display* display, Window window)
{
    const auto atoms = read_property(display, window, atom(display, "_NET_WM_STATE"), XA_ATOM);
    const auto has = [&](const char* name) {
        return std::find(atoms.begin(), atoms.end(), atom(display, name)) != atoms.end();
    };
    // A window maximised in one direction only counts as not maximised.
    return has("_NET_WM_STATE_MAXIMIZED_HORZ") && has("_NET_WM_STATE_MAXIMIZED_VERT");
}

void kiv_x11_set_utility_window(Display* display, Window window, int above)
{
    const Atom utility = atom(display, "_NET_WM_WINDOW_TYPE_UTILITY");
    // An Atom is an unsigned long, so the address of one serves as a format 32 array of length 1.
    XChangeProperty(display, window, atom(display, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&utility), 1);
    const Atom state = atom(display, "_NET_WM_STATE");
    const Atom on_top = atom(display, "_NET_WM_STATE_ABOVE");
    auto atoms = read_property(display, window, state, XA_ATOM);
    // Erased in either case, so repeated calls leave at most one entry and `above` 0 simply leaves
    // it out.
    std::erase(atoms, on_top);
    if (above)
        atoms.push_back(on_top);
    XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
    XSync(display, False);
}

void kiv_x11_set_text_property(Display* display, Window window, const char* name, const char* value)
{
    const Atom property = atom(display, name);
    // An empty string stores a property of length zero, while null deletes the property. The
    // terminating zero byte is not stored.
    if (value)
        XChangeProperty(display, window, property, atom(display, "UTF8_STRING"), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(value), static_cast<int>(std::strlen(value)));
    else
        XDeleteProperty(display, window, property);
    XSync(display, False);
}

void kiv_x11_set_cardinal_property(Display* display, Window window, const char* name, long value)
{
    // Format 32 data is passed as C longs, which is why `value` is a long and its address can be
    // used directly.
    XChangeProperty(display, window, atom(display, name), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
    XSync(display, False);
}

}  // extern "C"
