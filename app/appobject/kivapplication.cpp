/*
 * Runs the main thread's event loop and owns three handlers, for the deferred queue, the redraw
 * queue and scheduler polling. Init makes the single instance, sets the handlers' intervals from
 * the application object's attributes and only then publishes it to the trigger functions, which
 * may be called from other threads and go through a lock. Later attribute changes arrive as
 * notifications and set the intervals again. "run" and "quit" work together through a depth count,
 * and freeing withdraws the published pointer before the handlers are destroyed.
 */
#include "appobject/kivapplication.h"

#include <memory>
#include <mutex>

#include <juce_events/juce_events.h>

#include "appobject/app_object.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/post.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/sched.h"
#include "kiv/symbol.h"
#include "menus/sysmenu.h"
#include "shell/main_thread_handlers.h"
#include "shell/run_loop.h"

extern "C" {
// Overwritten by set_intervals with a nonzero "refreshrate"; a rate of zero leaves the earlier
// value.
double g_kiv_flushrate = 30.0;
}

namespace kiv::app {
namespace {

// The depth counts the loops entered by "run" and not yet ended by "quit". The handlers are made
// and deleted with the object.
struct t_kivapplication {
    object ob;
    long depth;
    QueueHandler* queue;
    SysqueueHandler* sysqueue;
    SchedPollHandler* schedpoll;
};

kivclass* s_class = nullptr;
std::once_flag s_class_once;

// The instance as the triggers see it. Cleared under the lock before the handlers go, so a
// trigger on another thread either finishes with live handlers or finds none.
std::mutex s_instance_lock;
t_kivapplication* s_instance = nullptr;

// The instance as the main thread sees it, until freed.
t_kivapplication* s_owned = nullptr;

template <typename R, typename... A>
method as_method(R (*f)(A...))
{
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

// A redraw interval from a refresh rate: rates below 1 give the default 30 per second.
double redraw_interval(double rate)
{
    // A rate of 60 gives about 16.7 ms; a rate of 0 gives about 33.3 ms and never reaches the
    // division.
    return rate < 1 ? 1000.0 / 30.0 : 1000.0 / rate;
}

void* kivapplication_new()
{
    auto* x = static_cast<t_kivapplication*>(object_alloc(s_class));
    if (!x)
        return nullptr;
    x->depth = 0;
    x->queue = new QueueHandler();
    x->sysqueue = new SysqueueHandler();
    x->schedpoll = new SchedPollHandler();
    gensym("kivapplication")->binding = &x->ob;
    // Attaching to the application object is what brings its attribute changes to
    // kivapplication_notify.
    if (object* kiv = app_object())
        object_attach_byptr_register(x, kiv, gensym("nobox"));
    return x;
}

void kivapplication_delete(t_kivapplication* x)
{
    if (object* kiv = app_object())
        object_detach_byptr(x, kiv);
    // The name is cleared only while it still points here, so another object bound to it is left
    // alone.
    if (gensym("kivapplication")->binding == &x->ob)
        gensym("kivapplication")->binding = nullptr;
    delete x->queue;
    delete x->sysqueue;
    delete x->schedpoll;
}

// Each call remembers its own depth and loops until the count differs. With an outer loop at 1 and
// an inner one at 2, a "quit" lowers the count to 1: the inner loop sees 1 against 2 and returns,
// while the outer one still matches and goes on.
long kivapplication_run(t_kivapplication* x)
{
    const long depth = ++x->depth;
    auto* mm = juce::MessageManager::getInstance();
    for (;;) {
        // The slice of 10 ms bounds the wait before the depth is looked at again; false means the
        // message loop has been told to quit.
        if (!mm->runDispatchLoopUntil(10))
            break;
        juce::Timer::callPendingTimersSynchronously();
        if (x->depth != depth)
            break;
    }
    return 0;
}

// With a loop running, this ends only the innermost one and the flag is not looked at. The whole
// program is asked to quit only at depth 0 with a nonzero flag.
long kivapplication_quit(t_kivapplication* x, t_atom_long word)
{
    const auto flag = static_cast<short>(word);
    kivlogger_log(nullptr, 0, "kivapplication_quit");
    if (x->depth > 0)
        --x->depth;
    else if (flag)
        kiv_cef_preparetoquit(&kivapplication_finishquit);
    return 0;
}

// A null name sets both intervals, as at startup; otherwise only the named attribute is read
// again. The event interval drives both the deferred queue and the scheduler poll.
void set_intervals(t_kivapplication* x, symbol* which)
{
    object* kiv = app_object();
    if (!kiv)
        return;
    if (!which || which == gensym("eventinterval")) {
        const auto ms = static_cast<double>(object_attr_getlong(kiv, gensym("eventinterval")));
        x->queue->setInterval(ms);
        x->schedpoll->setInterval(ms);
    }
    if (!which || which == gensym("refreshrate")) {
        const double rate = object_attr_getfloat(kiv, gensym("refreshrate"));
        // The application object's rate is the kernel's flush rate when it is set.
        if (rate != 0)
            g_kiv_flushrate = rate;
        x->sysqueue->setInterval(redraw_interval(rate));
    }
}

long kivapplication_notify(t_kivapplication* x, symbol*, symbol* msg, void* sender, void* data)
{
    // Other messages, and changes reported by any other sender, are ignored.
    if (msg != gensym("attr_modified") || !sender || sender != app_object() || !data)
        return 0;
    if (auto* name = static_cast<symbol*>(object_method(data, gensym("getname"))))
        if (name == gensym("eventinterval") || name == gensym("refreshrate"))
            set_intervals(x, name);
    return 0;
}

void make_class()
{
    kivclass* c = class_new("kivapplication", as_method(&kivapplication_new), as_method(&kivapplication_delete),
                            sizeof(t_kivapplication), nullptr, 0);
    if (!c)
        return;
    class_addmethod(c, as_method(&kivapplication_run), "run", atomtype_cant, 0);
    class_addmethod(c, as_method(&kivapplication_quit), "quit", atomtype_cant, 0);
    class_addmethod(c, as_method(&kivapplication_notify), "notify", atomtype_cant, 0);
    if (class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        return;
    }
    gensym("kiv");
    gensym("eventinterval");
    gensym("refreshrate");
    // Set only after registration succeeded, so a non-null class is one that can be instantiated.
    s_class = c;
}

// The whole request happens under the lock, so the instance cannot go meanwhile.
template <typename H>
void trigger(H* t_kivapplication::*handler)
{
    // The mutex is not recursive, so a handler's triggerEvent must not call back into a trigger
    // function on the same thread.
    const std::lock_guard<std::mutex> hold(s_instance_lock);
    if (s_instance)
        (s_instance->*handler)->triggerEvent();
}

}  // namespace

void kivapplication_triggerscheddequeue()
{
    trigger(&t_kivapplication::queue);
}

void kivapplication_triggersysqelemdequeue()
{
    trigger(&t_kivapplication::sysqueue);
}

void kivapplication_triggerschedpoll()
{
    trigger(&t_kivapplication::schedpoll);
}

// May come before kivapplication_init, because a trigger that finds no instance does nothing.
void kivapplication_installtriggers()
{
    sched_set_triggerschedpollmethod(&kivapplication_triggerschedpoll);
    sched_set_triggerscheddequeuemethod(&kivapplication_triggerscheddequeue);
    sysqelem_set_triggersysqelemdequeuemethod(&kivapplication_triggersysqelemdequeue);
}

int kivapplication_init()
{
    if (s_owned)
        return 0;
    // The class is attempted once only; if that fails, every later call returns -1 too.
    std::call_once(s_class_once, make_class);
    if (!s_class)
        return -1;
    auto* x = static_cast<t_kivapplication*>(object_new(gensym("nobox"), gensym("kivapplication")));
    if (!x)
        return -1;
    // Done before the instance is published, so no trigger reaches a handler whose interval is
    // still unset.
    set_intervals(x, nullptr);
    s_owned = x;
    {
        const std::lock_guard<std::mutex> hold(s_instance_lock);
        s_instance = x;
    }
    // Requests made before the instance were dropped: the first deferred-queue run (which
    // installs the menu bar) and the first redraw come as soon as the loop runs.
    x->queue->triggerEvent();
    x->sysqueue->triggerEvent();
    return 0;
}

void kivapplication_free()
{
    t_kivapplication* x = s_owned;
    if (!x)
        return;
    {
        const std::lock_guard<std::mutex> hold(s_instance_lock);
        s_instance = nullptr;
    }
    s_owned = nullptr;
    // Outside the lock: any trigger that was under way has finished by now, and later ones find no
    // instance.
    object_free(x);
}

object* kivapplication_instance()
{
    return s_owned ? &s_owned->ob : nullptr;
}

// Reached through the callback of kiv_cef_preparetoquit. JUCE is told to quit only if it has an
// application instance.
void kivapplication_finishquit(long)
{
    kivlogger_log(nullptr, 0, "kivapplication_finishquit");
    request_quit();
    if (juce::JUCEApplicationBase::getInstance())
        juce::JUCEApplicationBase::quit();
}

MainThreadEventHandler* kivapplication_handler(int which)
{
    if (!s_owned)
        return nullptr;
    MainThreadEventHandler* handlers[] = {s_owned->queue, s_owned->sysqueue, s_owned->schedpoll};
    // 0 is the deferred queue, 1 the redraw queue and 2 the scheduler poll; other numbers give
    // null.
    return which >= 0 && which < 3 ? handlers[which] : nullptr;
}

bool kivapplication_idle()
{
    // Without an instance there is nothing pending, so the answer is true.
    return !s_owned || (s_owned->queue->idle() && s_owned->sysqueue->idle() && s_owned->schedpoll->idle());
}

long kivapplication_depth()
{
    return s_owned ? s_owned->depth : 0;
}

void jmenu_startup()
{
    sysmenu_setbar(sysmenu_getbar());
}

void kiv_cef_preparetoquit(void (*callback)(long))
{
    // The callback runs before this returns, so kivapplication_finishquit has completed by the
    // time "quit" does.
    if (callback)
        callback(0);
}

long kiv_cef_shutdown()
{
    return 0;
}

}  // namespace kiv::app
