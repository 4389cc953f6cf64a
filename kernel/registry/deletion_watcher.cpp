// The object deletion watcher: attached to an object, it hears the object's "free".
#include <atomic>
#include <mutex>

#include "kiv/class.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "registry/deletion_watcher.h"
#include "classes/method_call.h"

namespace {

// Makes watcher objects that can tell whether another object has been freed. A new watcher is
// attached to its object as a registry client; the notify method sets a flag when the "free"
// message arrives, and objectdeletionwatcher_wasobjectdeleted reads that flag. The watcher class
// is made on first use and then found through an atomic pointer.
std::atomic<kivclass*> g_watcher_class{nullptr};
std::once_flag g_watcher_once;

void make_watcher_class()
{
    using kiv::objects::as_method;
    kivclass* c = class_new("objectdeletionwatcher", as_method(&objectdeletionwatcher_new),
                            as_method(&objectdeletionwatcher_free), sizeof(t_objectdeletionwatcher), nullptr,
                            atomtype_cant, 0);
    if (!c)
        return;
    class_addmethod(c, as_method(&objectdeletionwatcher_notify), "notify", atomtype_cant, 0);
    class_register(gensym("nobox"), c);
    // Published last, so a thread that takes the lock-free path finds the class with its notify
    // method added and registered.
    g_watcher_class.store(c, std::memory_order_release);
}

kivclass* deletion_watcher_class()
{
    if (kivclass* c = g_watcher_class.load(std::memory_order_acquire))
        return c;
    // The maker runs once even when class_new fails; the pointer then stays null and no watcher
    // can be made.
    std::call_once(g_watcher_once, make_watcher_class);
    return g_watcher_class.load(std::memory_order_acquire);
}

}  // namespace

t_objectdeletionwatcher* objectdeletionwatcher_new(void* x)
{
    kivclass* c = deletion_watcher_class();
    if (!c)
        return nullptr;
    auto* w = static_cast<t_objectdeletionwatcher*>(object_alloc(c));
    if (!w)
        return nullptr;
    // A null object counts as already deleted; nothing is attached, and the set flag makes the
    // free method skip the detach.
    if (!x) {
        w->deleted = 1;
        return w;
    }
    // An object of an unregistered class has no namespace: it is registered in "nobox".
    kivclass* watched_class = object_class(x);
    symbol* name_space = watched_class ? class_namespace(watched_class) : nullptr;
    if (!name_space || name_space == gensym(""))
        name_space = gensym("nobox");
    if (object_attach_byptr_register(w, x, name_space) != 0) {
        object_free(w);  // never attached: it would never hear the free
        return nullptr;
    }
    w->watched = x;
    return w;
}

void objectdeletionwatcher_free(t_objectdeletionwatcher* w)
{
    // After the "free" message the watched pointer may dangle, so it is no longer used for a
    // detach.
    if (w && w->watched && !w->deleted)
        object_detach_byptr(w, w->watched);
}

t_kiv_err objectdeletionwatcher_notify(t_objectdeletionwatcher* w, symbol* sender_name, symbol* message,
                                       void* sender, void* data)
{
    (void)sender_name;
    (void)sender;
    (void)data;
    static symbol* const s_free = gensym("free");
    if (w && message == s_free)
        w->deleted = 1;
    return 0;
}

long objectdeletionwatcher_wasobjectdeleted(t_objectdeletionwatcher* w)
{
    return w && w->deleted ? 1 : 0;
}
