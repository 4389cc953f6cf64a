// The grab box: sends a message to the object cabled to its grab outlet (or to the receivers
// of a name) while that object's outlets are replaced by the grab's result outlets, so what
// it answers leaves the grab box instead of its own cords.
#include <climits>
#include <cstdio>

#include "boxes/box_common.h"
#include "common/forward_methods.h"
#include "flow/flow_classes.h"
#include "kiv/through.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace {

// More result outlets than any object has outlets would only use memory.
constexpr t_atom_long kMaxResults = 256;

struct t_grab {
    object ob;
    symbol* name;
    void* grab_outlet;
    t_atom_long results;
    t_scheduler* scheduler;
};

kivclass* make_grab_class();

void grab_message(t_grab* x, symbol* s, long ac, atom* av)
{
    if (ac > SHRT_MAX) {
        object_error(&x->ob, "message of %ld atoms is too long to send", ac);
        return;
    }
    const auto n = static_cast<short>(ac);
    void* sources = x->results > 0 ? outlet_nth(x, 0) : nullptr;
    if (x->grab_outlet) {
        outlet_substmess(x->grab_outlet, sources, s, n, av);
        return;
    }
    void* bound = x->name ? x->name->binding : nullptr;
    if (!bound || object_isnogood(bound))
        return;
    if (object_classname(bound) == gensym("through"))
        through_fanmess(static_cast<t_through*>(bound), x->scheduler, sources, s, n, av);
    else
        substmess(bound, nullptr, sources, s, n, av);
}

void grab_set(t_grab* x, symbol* s)
{
    x->name = s;
}

void grab_assist(t_grab* x, void*, long m, long a, char* s)
{
    const char* text = "Result of Remote Message";
    if (m == kiv::objects::kAssistInlet)
        text = "Message to Send to Object";
    else if (x->grab_outlet && outlet_nth(x, a) == x->grab_outlet)
        text = "Connect to Object That Will Receive Message";
    std::snprintf(s, kiv::objects::kAssistSize, "%s", text);
}

void* grab_new(t_atom_long results, symbol* name)
{
    auto* x = static_cast<t_grab*>(object_alloc(kiv::objects::box_class<make_grab_class>()));
    if (!x)
        return nullptr;
    x->results = results == 0 ? 1 : results;
    if (x->results > kMaxResults) {
        object_error(&x->ob, "%lld result outlets are too many: %lld made", static_cast<long long>(x->results),
                     static_cast<long long>(kMaxResults));
        x->results = kMaxResults;
    }
    x->name = name && *name->name ? name : nullptr;
    if (!x->name) {
        x->grab_outlet = outlet_new(x, nullptr);
        for (t_atom_long i = 0; i < x->results; ++i)
            outlet_new(x, nullptr);
    } else {
        for (t_atom_long i = 0; i < x->results; ++i)
            outlet_new(x, nullptr);
    }
    x->scheduler = scheduler_fromobject(x);
    return x;
}

kivclass* make_grab_class()
{
    kivclass* c = class_new("grab", as_method(&grab_new), nullptr, sizeof(t_grab), nullptr, atomtype_long_or_zero,
                            atomtype_symbol_or_empty, 0);
    if (!c)
        return nullptr;
    kiv::objects::Forward<t_grab, grab_message>::add(c);
    add_method(c, &grab_set, "set", atomtype_symbol);
    add_method(c, &grab_assist, "assist", atomtype_cant);
    return c;
}

}  // namespace

namespace kiv::objects {

void grab_initclass()
{
    box_class<make_grab_class>();
}

}  // namespace kiv::objects
