// Patcher queries: patcher tests, top-level patchers (with the outlet fallback) and
// subpatchers, answered through symbols, messages and the patcher interface.
#include "objects/patcher_query.h"

#include "kiv/class.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "objects/app_patcher_interface.h"
#include "messages/inlet_internal.h"
#include "classes/method_call.h"
#include "messages/outlet_internal.h"

namespace kiv::objects {

namespace {

// The receiver a connection ends at, as an object: an inlet or outlet gives its owner.
void* receiving_object(void* receiver)
{
    if (is_inlet(receiver))
        return static_cast<t_inlet*>(receiver)->owner;
    if (is_outlet(receiver))
        return static_cast<t_outlet*>(receiver)->owner;
    return receiver;
}

// The first outlet's first receiver, or null.
void* first_receiver(void* x)
{
    kivclass* c = object_class(x);
    if (!c || c->tiny)
        return nullptr;
    auto outlet = static_cast<t_outlet*>(static_cast<object*>(x)->outlets);
    if (!outlet || !outlet->connections)
        return nullptr;
    return receiving_object(outlet->connections->receiver);
}

}  // namespace

object* object_own_patcher(void* x)
{
    if (!x || object_isnogood(x))
        return nullptr;
    static symbol* s_P = gensym("#P");
    void* patcher = nullptr;
    object_obex_lookup(x, s_P, &patcher);
    if (patcher)
        return static_cast<object*>(patcher);
    return ispatcher(x) ? static_cast<object*>(x) : nullptr;
}

}  // namespace kiv::objects

using namespace kiv::objects;

extern "C" {

t_atom_long ispatcher(void* x)
{
    static symbol* s_jpatcher = gensym("jpatcher");
    return (x && !object_isnogood(x) && object_classname(x) == s_jpatcher) ? 1 : 0;
}

t_atom_long isbpatcher(void* x)
{
    static symbol* s_bpatcher = gensym("bpatcher");
    return (x && !object_isnogood(x) && object_classname(x) == s_bpatcher) ? 1 : 0;
}

object* object_top_patcher(void* x)
{
    object* patcher = object_own_patcher(x);
    return patcher ? interface_jpatcher_get_toppatcher(patcher) : nullptr;
}

object* object_top_patcher_with_fallback(void* x)
{
    if (object* top = object_top_patcher(x))
        return top;
    if (!x || object_isnogood(x))
        return nullptr;
    void* receiver = first_receiver(x);
    return receiver ? object_top_patcher(receiver) : nullptr;
}

}  // extern "C"
