// The "object_reference" class: an object holding another one. It answers "decorator"
// with the held object, so every message it does not answer itself reaches that object.
#include <atomic>
#include <mutex>

#include "kiv/class.h"
#include "kiv/symbol.h"
#include "classes/method_call.h"

namespace {

// The header comes first, so a pointer to this struct also serves as the object pointer. The held
// pointer is stored as given, with no reference taken.
struct object_reference {
    object header;
    void* held;
};

std::atomic<kivclass*> g_class{nullptr};
std::once_flag g_once;

void build_class()
{
    using kiv::objects::as_method;
    kivclass* c = class_new("object_reference", nullptr, as_method(&object_reference_free),
                            sizeof(object_reference), nullptr, 0);
    // A failure leaves g_class null, and the once flag is spent all the same, so later creations
    // return null.
    if (!c)
        return;
    class_addmethod(c, as_method(&object_reference_decorator), "decorator", atomtype_cant, 0);
    class_addmethod(c, as_method(&object_clone_generic), "object_clone", atomtype_cant, 0);
    class_register(gensym("nobox"), c);
    // Published last, so a thread that loads the pointer without the once flag finds the methods
    // already added.
    g_class.store(c, std::memory_order_release);
}

kivclass* reference_class()
{
    if (kivclass* c = g_class.load(std::memory_order_acquire))
        return c;
    std::call_once(g_once, build_class);
    return g_class.load(std::memory_order_acquire);
}

}  // namespace

extern "C" {

void object_reference_initclass(void)
{
    reference_class();
}

KIV_EXPORT void* object_reference_new(void* held)
{
    kivclass* c = reference_class();
    auto x = c ? static_cast<object_reference*>(object_alloc(c)) : nullptr;
    if (x)
        x->held = held;
    return x;
}

void* object_reference_decorator(void* x, symbol*)
{
    return x ? static_cast<object_reference*>(x)->held : nullptr;
}

// The held object is left alone, since this object never took a reference to it.
void object_reference_free(void*) {}

}  // extern "C"
