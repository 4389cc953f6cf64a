// What both sides of the value frame keep in the class and the object's obex: the counts, the
// lists of value inlets and outlets, the lock, and freeing them with the object.
#pragma once

#include <cstdint>

#include "kiv/kernel.h"

namespace kiv::objects {

// A count the class stored under the key (0 when none).
inline long frame_class_count(void* x, symbol* key)
{
    kivclass* c = object_class(x);
    return c ? static_cast<long>(reinterpret_cast<std::intptr_t>(class_extra_lookup(c, key))) : 0;
}

inline void frame_store_count(kivclass* c, symbol* key, long count)
{
    if (count > 0)
        class_extra_store(c, key, reinterpret_cast<void*>(static_cast<std::intptr_t>(count)));
}

// The class's free function kept under the key; the frame's own takes its place.
inline void frame_wrap_free(kivclass* c, symbol* key, method frame_free)
{
    class_extra_store(c, key, reinterpret_cast<void*>(c->free_method));
    c->free_method = frame_free;
}

inline t_linklist* frame_obex_list(void* x, symbol* key)
{
    void* list = nullptr;
    return object_obex_lookup(x, key, &list) == 0 ? static_cast<t_linklist*>(list) : nullptr;
}

inline t_systhread_mutex frame_obex_mutex(void* x, symbol* key)
{
    void* m = nullptr;
    return object_obex_lookup(x, key, &m) == 0 ? static_cast<t_systhread_mutex>(m) : nullptr;
}

inline void frame_free_list(void* x, symbol* key)
{
    if (t_linklist* list = frame_obex_list(x, key)) {
        object_obex_chuck(x, key);
        object_free(list);
    }
}

// The class's own free function (kept under freefn), then the lock and the two lists.
inline void frame_free_object(void* x, symbol* freefn, symbol* lock, symbol* inlets, symbol* outlets)
{
    kivclass* c = object_class(x);
    if (method own = c ? reinterpret_cast<method>(class_extra_lookup(c, freefn)) : nullptr)
        reinterpret_cast<void (*)(void*)>(reinterpret_cast<void (*)()>(own))(x);
    if (t_systhread_mutex m = frame_obex_mutex(x, lock)) {
        object_obex_chuck(x, lock);
        systhread_mutex_free(m);
    }
    frame_free_list(x, inlets);
    frame_free_list(x, outlets);
}

inline kivclass* frame_nobox_class(const char* name, method free_fn, long size)
{
    kivclass* c = class_new(name, nullptr, free_fn, size, nullptr, 0);
    class_register(gensym("nobox"), c);
    return c;
}

}  // namespace kiv::objects
