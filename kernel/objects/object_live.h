// The set of live objects: every instance made by object_alloc is entered when it is
// made and removed just before its memory is released. freeobject and object_free ask
// it before they read an object's header, so a pointer to an object that was already
// freed is recognised without touching the freed memory.
#pragma once

#include "kiv/object.h"
#include "platform/address_set.h"

namespace kiv::objects {

// The set itself; reached only through the functions below.
inline constinit kiv::platform::AddressSet g_live_objects;

inline void live_object_add(const void* x)
{
    g_live_objects.add(x);
}

inline void live_object_remove(const void* x)
{
    g_live_objects.remove(x);
}

inline bool live_object_contains(const void* x)
{
    return x && g_live_objects.contains(x);
}

// Whether x may be used as an object: a live instance with an intact header. A pointer
// kept somewhere (a binding, a recorded box) may outlive its object; this never reads it
// unless it is still live.
inline bool live_object_usable(void* x)
{
    return live_object_contains(x) && !object_isnogood(x);
}

}  // namespace kiv::objects
