// The window objects of the toolkit's top-level windows, the stacking-order queries, acting on
// every window, and the counter of untitled names.
#include <cstdio>

#include "kiv/attr.h"
#include "kiv/jwind_list.h"
#include "window/jwind_internal.h"
#include "window/window_list.h"
#include "window/window_order.h"

using kiv::toolkit::TopLevelWindow;
using namespace kiv::toolkit::window;

namespace {

long s_untitled = 1;

object* application()
{
    return static_cast<object*>(sym("kiv")->binding);
}

// Null for a null w and for top-level windows of another class, so users of jwind_getat must
// expect null at a valid index.
t_jwind* window_object_of(juce::TopLevelWindow* w)
{
    auto* kiv_window = dynamic_cast<TopLevelWindow*>(w);
    return kiv_window ? kiv_window->windowObject() : nullptr;
}

void* native_view(t_jwind* x)
{
    return jwind_getsyswind(x);
}

// The window object whose window's native view this is.
t_jwind* matching(void* view)
{
    // Without this test a null view would match a window whose own native view is null.
    if (!view)
        return nullptr;
    for (long i = 0, n = jwind_getcount(); i < n; ++i)
        if (t_jwind* w = jwind_getat(i); w && native_view(w) == view)
            return w;
    return nullptr;
}

// Steps from the window's view until a view that a window object matches.
t_jwind* step(t_jwind* x, void* (*next)(void*))
{
    void* view = native_view(x);
    // Each view is passed at most once: the backward step wraps around.
    for (std::size_t left = ordered_views().size(); view && left > 0; --left) {
        // Views that belong to no window object are passed over. If x has the only matching view
        // in the order, the backward step comes round and returns x itself, while the forward step
        // runs off the end and gives null.
        view = next(view);
        if (t_jwind* w = matching(view))
            return w;
    }
    return nullptr;
}

void tell_owners(const char* message, void* arg)
{
    // An owner's method may close windows. Counting down, with jwind_getat checking the range
    // afresh, keeps the index valid when the list shrinks.
    for (long i = jwind_getcount(); --i >= 0;)
        if (t_jwind* w = jwind_getat(i); w && w->owner)
            object_method(w->owner, sym(message), arg);
}

}  // namespace

namespace kiv::toolkit::window {

std::vector<t_jwind*> window_objects()
{
    // The result is a snapshot of unowned pointers: an entry dangles if its window object is freed
    // while the caller walks the list.
    std::vector<t_jwind*> all;
    for (long i = 0, n = jwind_getcount(); i < n; ++i)
        if (t_jwind* w = jwind_getat(i))
            all.push_back(w);
    return all;
}

}  // namespace kiv::toolkit::window

extern "C" {

long jwind_getcount(void)
{
    return juce::TopLevelWindow::getNumTopLevelWindows();
}

t_jwind* jwind_getat(long index)
{
    if (index < 0 || index >= jwind_getcount())
        return nullptr;
    return window_object_of(juce::TopLevelWindow::getTopLevelWindow(static_cast<int>(index)));
}

t_jwind* jwind_getactive(void)
{
    return window_object_of(juce::TopLevelWindow::getActiveTopLevelWindow());
}

t_jwind* jwind_gettopwindow(void)
{
    // Only the front-most view is tried. If it belongs to no window object the answer is null, not
    // the next window behind it.
    return matching(top_view());
}

t_jwind* jwind_getbottomwindow(void)
{
    return matching(bottom_view());
}

t_jwind* jwind_getnext(t_jwind* x)
{
    return x ? step(x, &next_view) : nullptr;
}

t_jwind* jwind_getprev(t_jwind* x)
{
    return x ? step(x, &prev_view) : nullptr;
}

void jwind_checkactive(t_jwind* x)
{
    object* app = application();
    if (!app || !x)
        return;
    // Each attribute is cleared only while it refers to x, so another window's active state is
    // kept.
    for (const char* name : {"activewindow", "activenonfloatingwindow"})
        if (object_attr_getobj(app, sym(name)) == x)
            object_attr_setobj(app, sym(name), nullptr);
}

long jwind_canfullscreen(void)
{
    // One zoomed window is enough for 0; with no window objects the answer is 1.
    for (t_jwind* w : window_objects())
        if (object_attr_getchar(w, sym("zoomed")))
            return 0;
    return 1;
}

void jwind_close_temporaries(void)
{
    auto& desktop = juce::Desktop::getInstance();
    // Collected before anything is hidden, because hiding can change the desktop's list or delete
    // other components. A deleted one then reads as null and is skipped.
    std::vector<juce::Component::SafePointer<juce::Component>> windows;
    for (int i = desktop.getNumComponents(); --i >= 0;)
        windows.emplace_back(desktop.getComponent(i));
    for (auto& w : windows)
        if (w != nullptr)
            if (auto* peer = w->getPeer(); peer && (peer->getStyleFlags() & juce::ComponentPeer::windowIsTemporary))
                w->setVisible(false);
}

void jwind_refreshscrollbarmode(void)
{
    tell_owners("refreshscrollbarmode", nullptr);
}

void jwind_notifyprocessactive(long active)
{
    // The number itself travels in the pointer argument: a receiver must cast it back, not
    // dereference it.
    tell_owners("processactive", reinterpret_cast<void*>(active));
}

long jwind_anymodalwindowsactive(void)
{
    return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0 ? 1 : 0;
}

void jwind_setuntitlednum_inuse(long n)
{
    // Keeps the counter above the numbers reported here: from 1, n = 4 makes the next name
    // Untitled5, and a later n = 2 changes nothing.
    if (n >= s_untitled)
        s_untitled = n + 1;
}

const char* jwind_getuntitledprefix(void)
{
    return "Untitled";
}

symbol* jwind_nextuntitled(void)
{
    char title[48];
    // The counter advances on each call, whether or not the name is used. The prefix, up to 20
    // characters of number and the terminator fit in the 48 bytes.
    std::snprintf(title, sizeof title, "%s%ld", jwind_getuntitledprefix(), s_untitled++);
    return gensym(title);
}

}

// Null and windows of another class count as not floating.
long jwind_isfloating(juce::TopLevelWindow* w)
{
    auto* kiv_window = dynamic_cast<TopLevelWindow*>(w);
    return kiv_window && (kiv_window->getDesktopWindowStyleFlags() & TopLevelWindow::floatingStyle) ? 1 : 0;
}

long jwind_isactivenonfloatingwindow(juce::TopLevelWindow* w)
{
    static symbol* const name = gensym("activenonfloatingwindow");
    auto* kiv_window = dynamic_cast<TopLevelWindow*>(w);
    object* app = application();
    if (!kiv_window || !app)
        return 0;
    return object_attr_getobj(app, name) == kiv_window->windowObject() ? 1 : 0;
}
