// The "symobject" class: an object that carries one symbol.
#include <atomic>
#include <mutex>

#include "kiv/class.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "classes/method_call.h"

namespace {

// Registers the symobject class once and makes objects that carry a symbol. symobject_new triggers
// the registration itself, so callers need no set-up call first, and it returns null when there is
// no class or no memory.
std::atomic<kivclass*> g_symobject_class{nullptr};
std::once_flag g_symobject_once;

void make_symobject_class()
{
    kivclass* c = class_new("symobject", kiv::objects::as_method(&symobject_new), nullptr, sizeof(t_symobject),
                            nullptr, atomtype_symbol_or_empty, 0);
    if (!c)
        return;
    // Registered before the pointer is published, so a thread that loads it sees a registered
    // class.
    class_register(gensym("nobox"), c);
    g_symobject_class.store(c, std::memory_order_release);
}

}  // namespace

extern "C" {

void symobject_initclass(void)
{
    std::call_once(g_symobject_once, make_symobject_class);
}

KIV_EXPORT t_symobject* symobject_new(symbol* s)
{
    symobject_initclass();
    kivclass* c = g_symobject_class.load(std::memory_order_acquire);
    if (!c)
        return nullptr;
    auto* o = static_cast<t_symobject*>(object_alloc(c));
    if (!o)
        return nullptr;
    o->sym = s ? s : ps_;
    o->flags = 0;
    o->thing = nullptr;
    return o;
}

// Compares pointers, not text; this works because gensym gives equal names one symbol.
KIV_EXPORT t_atom_long symobject_linklist_match(void* o, void* s)
{
    return o && static_cast<t_symobject*>(o)->sym == static_cast<symbol*>(s) ? 1 : 0;
}

}
