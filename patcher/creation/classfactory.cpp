// Class factories: the receivers that evaluate object-box text, one per class namespace other
// than "box" (whose receiver is the object maker "#N").
#include "kiv/class.h"
#include "kiv/jnewobject.h"
#include "kiv/jpatcher.h"
#include "kiv/objectnew.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "classes/dispatch_internal.h"
#include "classes/method_call.h"
#include "kiv/literal_symbol.h"

using kiv::patcher::lit;

namespace kiv::patcher {
namespace {

// Supplies the receiver that turns object text into an object for a patcher's class namespace.
// jpatcher_getclassfactory picks it: box namespaces use whatever is bound to "#N", while others
// share one registered factory per namespace, made on first request. A message sent to that
// factory arrives at jpatcher_classfactory_anything with the class name as selector, and the
// result is recorded as the newest object.
struct t_classfactory {
    object ob;
    symbol* name_space;
    t_classfactory_creator creator;
};

kivclass* factory_class()
{
    // The setup runs once, and its outcome is kept even when it is null, so a failed registration
    // is not tried again.
    static kivclass* const c = [] {
        using kiv::objects::as_method;
        kivclass* k = class_new("jpatcher_classfactory", nullptr, nullptr, sizeof(t_classfactory), nullptr, 0);
        if (!k)
            return k;
        class_addmethod(k, as_method(&jpatcher_classfactory_anything), "anything", atomtype_gimme, 0);
        if (class_register(lit<"nobox">(), k) != 0) {
            class_free(k);
            return static_cast<kivclass*>(nullptr);
        }
        return k;
    }();
    return c;
}

}  // namespace
}  // namespace kiv::patcher

extern "C" {

t_atom_long jpatcher_is_box_namespace(t_jpatcher* p)
{
    symbol* ns = p ? p->classnamespace : nullptr;
    // A missing or empty namespace counts as "box". Symbols are unique per name, so comparing
    // pointers is enough.
    return (!ns || !ns->name[0] || ns == lit<"box">()) ? 1 : 0;
}

t_atom_long jpatcher_wantsquickref(t_jpatcher* p)
{
    if (!p || jpatcher_is_box_namespace(p))
        return 1;
    // The patcher's answer is reduced to 0 or 1; box namespaces and a null patcher answer 1
    // without being asked.
    return object_method(p, lit<"wantsquickref">()) ? 1 : 0;
}

void* jpatcher_classfactory_new(symbol* name_space, t_classfactory_creator creator)
{
    using namespace kiv::patcher;
    kivclass* c = factory_class();
    auto* x = c ? static_cast<t_classfactory*>(object_alloc(c)) : nullptr;
    if (!x)
        return nullptr;
    x->name_space = name_space;
    x->creator = creator;
    return x;
}

void* jpatcher_classfactory_anything(void* factory, symbol* s, t_atom_long argc, atom* argv)
{
    auto* x = static_cast<kiv::patcher::t_classfactory*>(factory);
    if (!x || !s)
        return nullptr;
    // A factory without a creator, such as those jpatcher_getclassfactory makes, looks the class
    // up by name in its own namespace.
    void* made = x->creator ? x->creator(x->name_space, s, argc, argv)
                            : object_new_typed(x->name_space, s, argc, argv);
    // Recorded even when null, so a failed creation does not leave an earlier object standing as
    // the newest.
    kiv::objects::dispatch_set_newest_object(made);
    return made;
}

void* jpatcher_getclassfactory(t_jpatcher* p)
{
    if (!p || jpatcher_is_box_namespace(p))
        return lit<"#N">()->binding;
    static symbol* const s_factories = gensym("jpatcher_classfactory");
    // The namespace is the registry key, so patchers with the same namespace get the same factory.
    if (void* f = object_findregistered(s_factories, p->classnamespace))
        return f;
    void* f = jpatcher_classfactory_new(p->classnamespace, nullptr);
    return f ? object_register(s_factories, p->classnamespace, f) : nullptr;
}

}  // extern "C"
