// Process watchers: a thread per watcher tests the process every 100 milliseconds and calls
// back once when it has ended. Freeing stops the thread without a callback; the thread
// sleeps on a condition, so freeing does not wait out its sleep.
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysprocess.h"
#include "kiv/systhread.h"
#include "classes/method_call.h"

namespace {

constexpr auto kInterval = std::chrono::milliseconds(100);

struct Wake {
    std::mutex mutex;
    std::condition_variable stop;
};

struct t_sysprocesswatcher {
    object ob;
    t_atom_long stop;  // set once by the freeing thread
    t_atom_long pid;
    void (*callback)(void*);
    void* arg;
    t_systhread thread;
    Wake* wake;
};

kivclass* s_watcher_class = nullptr;

bool stopping(t_sysprocesswatcher* x)
{
    return __atomic_load_n(&x->stop, __ATOMIC_ACQUIRE) != 0;
}

void* watch(void* arg)
{
    auto* x = static_cast<t_sysprocesswatcher*>(arg);
    {
        std::unique_lock<std::mutex> lock(x->wake->mutex);
        while (!stopping(x) && sysprocess_isrunning(x->pid))
            x->wake->stop.wait_for(lock, kInterval, [&] { return stopping(x); });
    }
    if (!stopping(x) && x->callback)
        x->callback(x->arg);
    return nullptr;
}

void watcher_free(t_sysprocesswatcher* x)
{
    {
        std::lock_guard<std::mutex> hold(x->wake->mutex);
        __atomic_store_n(&x->stop, 1, __ATOMIC_RELEASE);
    }
    x->wake->stop.notify_all();
    // Freed from its own callback: the thread touches nothing of x after the callback returns,
    // so it is left to end by itself.
    if (x->thread && systhread_equal(x->thread, systhread_self()))
        systhread_detach(x->thread);
    else if (x->thread)
        systhread_join(x->thread, nullptr);
    delete x->wake;
}

// Watchers are made by sysprocesswatcher_new only.
void* watcher_new()
{
    return nullptr;
}

kivclass* watcher_class()
{
    static std::once_flag once;
    std::call_once(once, [] {
        using kiv::objects::as_method;
        kivclass* c = class_new("sysprocesswatcher", as_method(&watcher_new), as_method(&watcher_free),
                                sizeof(t_sysprocesswatcher), nullptr, 0);
        if (!c)
            return;
        class_addattr(c, attr_offset_new("pid", gensym("long"), 0, nullptr, nullptr,
                                         offsetof(t_sysprocesswatcher, pid)));
        class_register(gensym("nobox"), c);
        s_watcher_class = c;
    });
    return s_watcher_class;
}

}  // namespace

extern "C" KIV_EXPORT object* sysprocesswatcher_new(t_atom_long pid, void (*callback)(void*), void* arg)
{
    kivclass* c = watcher_class();
    auto* x = c ? static_cast<t_sysprocesswatcher*>(object_alloc(c)) : nullptr;
    if (!x)
        return nullptr;
    x->pid = pid;
    x->callback = callback;
    x->arg = arg;
    x->wake = new Wake;
    if (systhread_create(watch, x, 0, 0, 0, &x->thread) != 0)
        x->thread = nullptr;
    return &x->ob;
}
