// The window object's messages on the stacking order and on all windows at once.
#include <algorithm>

#include "classes/method_call.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/jwind_list.h"
#include "window/jwind_internal.h"
#include "window/window_list.h"
#include "window/window_order.h"

using kiv::objects::as_method;
using namespace kiv::toolkit::window;

namespace {

using iterate_fn = t_atom_long (*)(object* owner, void* arg, t_jwind* w);

void* order_as_result(t_atom_long v)
{
    return reinterpret_cast<void*>(v);
}

void bring_to_front(t_jwind* x)
{
    if (x && x->component)
        x->component->toFront(true);
}

void put_behind(t_jwind* x, t_jwind* other)
{
    // The x == other case arises when jwind_sendtoback is called on the window that is already at
    // the bottom; it then stays where it is.
    if (!x || !other || x == other || !x->component || !other->component)
        return;
    x->component->toBehind(other->component);
    // The order bookkeeping is told here explicitly, because TopLevelWindow::broughtToFront
    // reports only moves to the front.
    note_sent_behind(x->component, other->component);
}

void jwind_bringtofront(t_jwind* x)
{
    bring_to_front(x);
}

void jwind_sendtoback(t_jwind* x)
{
    put_behind(x, jwind_getbottomwindow());
}

void* jwind_sendwindowtoback(t_jwind* x, symbol*, t_atom_long ac, atom* av)
{
    jwind_sendtoback(x);
    if (ac > 0 && av)
        menubar_process(static_cast<long>(atom_getlong(av)));
    return nullptr;
}

void jwind_sendbehind(t_jwind* x, t_jwind* other)
{
    put_behind(x, other);
}

void* jwind_previouswindow(t_jwind* x, symbol*, t_atom_long, atom*)
{
    t_jwind* prev = jwind_getprev(x);
    // Nothing lies before the first window, so the step wraps around to the bottom one.
    bring_to_front(prev ? prev : jwind_getbottomwindow());
    return nullptr;
}

void* jwind_nextwindow(t_jwind* x, symbol*, t_atom_long, atom*)
{
    t_jwind* next = jwind_getnext(x);
    if (!next)
        next = jwind_gettopwindow();
    // The next window is looked up before this move, since the move changes the order that the
    // lookup reads. With A, B, C from front to back and x as A, B is found, A goes behind C and B
    // is raised, giving B, C, A.
    jwind_sendtoback(x);
    bring_to_front(next);
    return nullptr;
}

void jwind_movetomainscreen(t_jwind* x)
{
    jwind_movecomponenttomainscreen(x->component, nullptr, nullptr);
}

// One pass over the windows from the last index down; a window closed by an earlier close is
// not visited, and the index stays within the list as closes delete windows.
bool close_pass(bool with_close_button)
{
    for (long i = jwind_getcount() - 1; i >= 0; --i) {
        // One close can take several windows with it. If five windows shrink to two while index 4
        // is closed, the loop arrives with 3 and is pulled back to 1; with an empty list it
        // becomes -1 and the pass ends.
        i = std::min(i, jwind_getcount() - 1);
        if (i < 0)
            break;
        t_jwind* w = jwind_getat(i);
        if (!w || (object_attr_getchar(w, sym("hasclose")) != 0) != with_close_button)
            continue;
        // A non-zero answer stops the whole pass; windows closed before it stay closed.
        if (jwind_close(w) != 0)
            return false;
    }
    return true;
}

// The second pass starts only if the first closed everything it tried, so one refusal also keeps
// the windows without a close button open. The answer is 0 or -1.
void* jwind_closeall(t_jwind*)
{
    // Windows without a close button go last.
    return order_as_result(close_pass(true) && close_pass(false) ? 0 : -1);
}

void* jwind_iterate(t_jwind*, iterate_fn fn, void* arg)
{
    if (!fn)
        return order_as_result(0);
    for (long i = jwind_getcount(); --i >= 0;) {
        t_jwind* w = jwind_getat(i);
        if (!w || !w->owner)
            continue;
        // The first non-zero answer of the callback ends the walk and becomes the result; windows
        // without an owner were skipped above.
        if (const t_atom_long r = fn(w->owner, arg, w))
            return order_as_result(r);
    }
    return order_as_result(0);
}

void* handle_of(t_jwind* w)
{
    // An owner that answers "getnativewind" decides the handle alone: if it leaves the handle
    // null, the component is not asked instead.
    if (answers(w->owner, sym("getnativewind"))) {
        void* handle = nullptr;
        object_method(w->owner, sym("getnativewind"), &handle);
        return handle;
    }
    return w->component ? w->component->getWindowHandle() : nullptr;
}

void* jwind_withnativehandle(t_jwind*, void* handle)
{
    for (t_jwind* w : window_objects())
        if (handle_of(w) == handle)
            return w;
    return nullptr;
}

}  // namespace

namespace kiv::toolkit::window {

void add_order_methods(kivclass* c)
{
    class_addmethod(c, as_method(&jwind_bringtofront), "bringtofront", atomtype_cant, 0);
    class_addmethod(c, as_method(&jwind_sendtoback), "sendtoback", atomtype_cant, 0);
    // Methods registered with atomtype_gimme take a symbol, a count and atoms; the others here
    // take their own C arguments, so type and signature must change together.
    class_addmethod(c, as_method(&jwind_sendwindowtoback), "sendwindowtoback", atomtype_gimme, 0);
    class_addmethod(c, as_method(&jwind_sendbehind), "sendbehind", atomtype_cant, 0);
    class_addmethod(c, as_method(&jwind_previouswindow), "previouswindow", atomtype_gimme, 0);
    class_addmethod(c, as_method(&jwind_nextwindow), "nextwindow", atomtype_gimme, 0);
    class_addmethod(c, as_method(&jwind_movetomainscreen), "movetomainscreen", atomtype_cant, 0);
    class_addmethod(c, as_method(&jwind_closeall), "closeall", atomtype_cant, 0);
    class_addmethod(c, as_method(&jwind_iterate), "iterate", atomtype_cant, 0);
    class_addmethod(c, as_method(&jwind_withnativehandle), "withnativehandle", atomtype_cant, 0);
}

}  // namespace kiv::toolkit::window
