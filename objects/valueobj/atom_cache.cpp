/*
 * Lends out scratch atom buffers kept on an object under a key. Acquiring tries the cache's mutex
 * and keeps it locked until the release, so the buffer has one user at a time; whoever finds it
 * busy gets a block of their own. Release tells the two apart by holder and pointer, so each
 * acquired buffer must come back on the same thread and with the same key.
 */
#include "valueobj/atom_cache.h"

#include <atomic>
#include <new>

#include "common/method_cast.h"
#include "valueobj/value_frame.h"

namespace {

struct t_atom_cache {
    object ob;
    t_systhread_mutex mutex;
    atom* buffer;
    long capacity;
    // The thread holding the cache, so that only it ever reads the buffer pointer.
    std::atomic<const void*> holder;
};

const void* this_thread()
{
    // The address serves as the thread's mark, since each running thread has its own copy; the
    // value is not used.
    static thread_local const char mark = 0;
    return &mark;
}

void atom_cache_free(t_atom_cache* x)
{
    if (x->mutex)
        systhread_mutex_free(x->mutex);
    if (x->buffer)
        sysmem_freeptr(x->buffer);
}

atom* new_block(long count)
{
    return reinterpret_cast<atom*>(sysmem_newptrclear(count * static_cast<long>(sizeof(atom))));
}

symbol* cache_key(symbol* key)
{
    // A null or empty key falls back to one shared name.
    return key && key->name[0] ? key : gensym("atomcache");
}

void* cache_of(void* x, symbol* key)
{
    void* cache = nullptr;
    return object_obex_lookup(x, cache_key(key), &cache) == 0 ? cache : nullptr;
}

}  // namespace

namespace kiv::objects {

kivclass* atom_cache_class()
{
    static kivclass* const c = [] {
        kivclass* k = class_new("arrayobj_atomcache", nullptr, as_method(atom_cache_free), sizeof(t_atom_cache),
                                nullptr, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

void* atom_cache_new()
{
    auto x = static_cast<t_atom_cache*>(object_alloc(atom_cache_class()));
    if (x) {
        // The object's memory comes from the kernel's allocator, which runs no C++ constructors,
        // so the atomic is constructed in place.
        new (&x->holder) std::atomic<const void*>(nullptr);
        systhread_mutex_new(&x->mutex, SYSTHREAD_MUTEX_NORMAL);
    }
    return x;
}

atom* atom_cache_acquire(void* cache, long count)
{
    auto x = static_cast<t_atom_cache*>(cache);
    if (!x || count <= 0)
        return nullptr;
    if (systhread_mutex_trylock(x->mutex) != 0)
        return new_block(count);
    x->holder.store(this_thread(), std::memory_order_relaxed);
    // A reused buffer still holds the last user's atoms, whereas a private block is zeroed, so
    // callers should not count on zeros.
    if (x->capacity >= count)
        return x->buffer;
    long capacity = x->capacity > 0 ? x->capacity : count;
    // The first request sets the capacity exactly; later ones double it, so 100 grows to 400 for a
    // request of 250.
    while (capacity < count)
        capacity *= 2;
    auto grown = reinterpret_cast<atom*>(
        sysmem_resizeptrclear(x->buffer, capacity * static_cast<long>(sizeof(atom))));
    if (!grown) {
        // The caller gets null and will not release, so the lock must be given back here.
        x->holder.store(nullptr, std::memory_order_relaxed);
        systhread_mutex_unlock(x->mutex);
        return nullptr;
    }
    x->buffer = grown;
    x->capacity = capacity;
    return x->buffer;
}

void atom_cache_release(void* cache, atom* buffer)
{
    auto x = static_cast<t_atom_cache*>(cache);
    if (!buffer)
        return;
    // The holder is tested first, because another thread may be changing the buffer pointer. A
    // thread finds its own mark only if it stored it.
    if (x && x->holder.load(std::memory_order_relaxed) == this_thread() && buffer == x->buffer) {
        // The mark is cleared before the unlock; afterwards it could wipe out the next holder's.
        x->holder.store(nullptr, std::memory_order_relaxed);
        systhread_mutex_unlock(x->mutex);
    }
    else
        sysmem_freeptr(buffer);
}

}  // namespace kiv::objects

extern "C" {

atom* arrayobj_acquireatomcache_ext(void* x, long count, symbol* key)
{
    void* cache = cache_of(x, key);
    return cache ? kiv::objects::atom_cache_acquire(cache, count) : nullptr;
}

void arrayobj_releaseatomcache_ext(void* x, atom* buffer, symbol* key)
{
    kiv::objects::atom_cache_release(cache_of(x, key), buffer);
}

}  // extern "C"
