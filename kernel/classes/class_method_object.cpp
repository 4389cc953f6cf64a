// The "method_object" class: one message-list entry wrapped as an object, for method
// tables, per-object methods and attribute-attributes attached to a method.
#include <atomic>
#include <cstring>
#include <mutex>

#include "kiv/class.h"
#include "kiv/symbol.h"
#include "classes/class_internal.h"
#include "classes/method_call.h"

// Wraps one message-list entry, held by value, in an object, so that a method can sit in a hash
// table and carry attributes. The class is built on first use. Building it adds methods, which in
// turn need method objects, so the building thread is handed the half-made class while other
// threads wait in call_once. The finished class is published through an atomic pointer after its
// registration.
static_assert(sizeof(method_object) == 56, "object header and one entry");

namespace kiv::objects {

namespace {

std::atomic<kivclass*> g_method_object_class{nullptr};
// Set while this thread builds the class: adding its own methods makes method objects.
thread_local kivclass* t_building = nullptr;
std::once_flag g_once;

void build_class()
{
    kivclass* c = class_new("method_object", nullptr, as_method(&method_object_free),
                            sizeof(method_object), nullptr, 0);
    // On failure the pointer stays null, and call_once does not run the build again.
    if (!c)
        return;
    // Must be set before the first class_addmethod, which comes back to method_object_class for
    // the object it stores.
    t_building = c;
    class_addmethod(c, as_method(&object_clone_generic), "object_clone", atomtype_cant, 0);
    class_addmethod(c, as_method(&method_object_getname), "getname", atomtype_cant, 0);
    class_addmethod(c, as_method(&method_object_setname), "setname", atomtype_cant, 0);
    class_addmethod(c, as_method(&method_object_getmesslist), "getmesslist", atomtype_cant, 0);
    class_addmethod(c, as_method(&method_object_setmesslist), "setmesslist", atomtype_cant, 0);
    class_register(gensym("nobox"), c);
    t_building = nullptr;
    g_method_object_class.store(c, std::memory_order_release);
}

}  // namespace

kivclass* method_object_class()
{
    if (kivclass* c = g_method_object_class.load(std::memory_order_acquire))
        return c;
    // Checked before call_once, since entering the same once_flag again from inside the build
    // would deadlock.
    if (t_building)
        return t_building;
    std::call_once(g_once, build_class);
    return g_method_object_class.load(std::memory_order_acquire);
}

}  // namespace kiv::objects

using namespace kiv::objects;

extern "C" {

KIV_EXPORT method_object* method_object_new_messlist(messlist* m)
{
    auto x = static_cast<method_object*>(object_alloc(method_object_class()));
    if (x && m)
        x->entry = *m;
    return x;
}

KIV_EXPORT method_object* method_object_new(method m, const char* name, ...)
{
    auto x = static_cast<method_object*>(object_alloc(method_object_class()));
    // With no method or name the object is still returned, its entry not filled in.
    if (!x || !m || !name)
        return x;
    x->entry.selector = gensym(name);
    x->entry.method = m;
    va_list args;
    va_start(args, name);
    // At most seven codes are read, so the eighth byte stays 0 and ends the list.
    read_type_codes(x->entry.types, args, 7);
    va_end(args);
    return x;
}

KIV_EXPORT symbol* method_object_getname(method_object* x)
{
    return x ? x->entry.selector : nullptr;
}

KIV_EXPORT void method_object_setname(method_object* x, symbol* s)
{
    if (x)
        x->entry.selector = s;
}

KIV_EXPORT method method_object_getmethod(method_object* x)
{
    return x ? x->entry.method : nullptr;
}

KIV_EXPORT void method_object_setmethod(method_object* x, method m)
{
    if (x)
        x->entry.method = m;
}

KIV_EXPORT messlist* method_object_getmesslist(method_object* x)
{
    // Points into the object, so it is valid only as long as the object lives, and writing through
    // it changes the method.
    return x ? &x->entry : nullptr;
}

KIV_EXPORT void method_object_setmesslist(method_object* x, messlist* m)
{
    if (x && m)
        x->entry = *m;
}

// Nothing to release: the entry is part of the object itself.
KIV_EXPORT void method_object_free(method_object*) {}

}  // extern "C"
