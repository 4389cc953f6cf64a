// The per-object recursive attribute lock: a "mutex_object" kept in the object's extension
// under "attr_lock", made on the first object_attr_lock.
#include <mutex>

#include "kiv/obex.h"
#include "kiv/symbol.h"
#include "kiv/systhread.h"
#include "attrs/attr_internal.h"
#include "classes/method_call.h"

using namespace kiv::objects;

namespace {

// Lets threads bracket work on one object with object_attr_lock and object_attr_unlock. The lock
// call builds the mutex class once, then finds or creates the object's lock while holding
// g_lock_creation, and waits on the object's own mutex only after that global one is released. The
// unlock call creates nothing: it looks up the stored lock and releases it, so it has to follow a
// successful lock call on the same object.
struct t_mutex_object {
    struct object ob;
    t_systhread_mutex mutex;
};

kivclass* g_mutex_class = nullptr;
std::once_flag g_mutex_class_once;
// Serialises the first creation of an object's lock (two threads may lock a fresh object at once).
std::mutex g_lock_creation;

void mutex_object_destroy(t_mutex_object* x)
{
    if (x->mutex)
        systhread_mutex_free(x->mutex);
    x->mutex = nullptr;
}

void* mutex_object_construct(t_atom_long flags)
{
    auto x = static_cast<t_mutex_object*>(object_alloc(g_mutex_class));
    if (!x)
        return nullptr;
    // Cleared before creation is tried, so that the destructor, which skips a null mutex, has no
    // stray pointer to free if creation fails.
    x->mutex = nullptr;
    if (systhread_mutex_new(&x->mutex, static_cast<long>(flags)) != 0 || !x->mutex) {
        freeobject(x);
        return nullptr;
    }
    return x;
}

symbol* key_attr_lock()
{
    static symbol* s = gensym("attr_lock");
    return s;
}

void make_mutex_class()
{
    std::call_once(g_mutex_class_once, [] {
        key_attr_lock();
        kivclass* c = class_new("mutex_object", as_method(&mutex_object_construct),
                                as_method(&mutex_object_destroy), sizeof(t_mutex_object), nullptr, atomtype_cant,
                                0);
        if (!c)
            return;
        class_register(attr_syms().nobox, c);
        // Published only when class_new succeeded. The once flag is spent either way, so after a
        // failure the pointer stays null and no lock object can be made.
        g_mutex_class = c;
    });
}

t_mutex_object* find_lock(void* x)
{
    void* lock = nullptr;
    if (object_obex_lookup(x, key_attr_lock(), &lock) != 0)
        return nullptr;
    return static_cast<t_mutex_object*>(lock);
}

}  // namespace

extern "C" {

object* mutex_object_new(long flags)
{
    make_mutex_class();
    return g_mutex_class ? static_cast<object*>(mutex_object_construct(flags)) : nullptr;
}

void mutex_object_free(object* x)
{
    if (x)
        freeobject(x);
}

KIV_EXPORT t_kiv_err object_attr_lock(void* x)
{
    if (!x)
        return -1;
    make_mutex_class();
    t_mutex_object* lock = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_lock_creation);
        lock = find_lock(x);
        if (!lock && g_mutex_class) {
            lock = reinterpret_cast<t_mutex_object*>(mutex_object_new(SYSTHREAD_MUTEX_RECURSIVE));
            if (lock && object_obex_storeflags(x, key_attr_lock(), lock, 0) != 0) {
                freeobject(lock);
                lock = nullptr;
            }
        }
    }
    if (!lock)
        return -1;
    // Waits outside g_lock_creation: the current owner needs that mutex in object_attr_unlock, so
    // waiting while holding it would deadlock both threads.
    return systhread_mutex_lock(lock->mutex);
}

KIV_EXPORT t_kiv_err object_attr_unlock(void* x)
{
    if (!x)
        return -1;
    t_mutex_object* lock = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_lock_creation);
        lock = find_lock(x);
    }
    if (!lock)
        return -1;
    return systhread_mutex_unlock(lock->mutex);
}

}  // extern "C"
