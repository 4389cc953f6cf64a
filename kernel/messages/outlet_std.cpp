// What outlets rely on: the default list and float handling and the selector-to-entry
// lookup of untyped senders.
#include "kiv/inlet.h"
#include "kiv/outlet.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "classes/dispatch_internal.h"
#include "messages/inlet_internal.h"
#include "classes/method_call.h"
#include "messages/outlet_internal.h"

using namespace kiv::objects;

namespace {

// Finds the method entry an object has for a selector, and gives objects without a list or float
// method a default behavior. stdlist prefers the receiver's own list method and otherwise spreads
// the atoms over its inlets, leaving the first atom for the int or float method. stdfloat passes
// the value on to the int method.
struct StdSyms {
    symbol* list = gensym("list");
    symbol* int_ = gensym("int");
    symbol* float_ = gensym("float");
};

const StdSyms& std_syms()
{
    static const StdSyms k;
    return k;
}

// Hands the first atom of a distributed list to the object's int or float method.
void trigger_leftmost(object* o, const atom& first)
{
    symbol* s = first.a_type == atomtype_long ? std_syms().int_ : std_syms().float_;
    method m = getfn_shared(o, s);
    if (!m) {
        object_error(o, "doesn't understand \"%s\"", s->name);
        return;
    }
    if (first.a_type == atomtype_long)
        method_as<void* (*)(void*, t_atom_long)>(m)(o, first.a_w.w_long);
    else
        method_as<void* (*)(void*, double)>(m)(o, first.a_w.w_float);
}

}  // namespace

extern "C" {

KIV_EXPORT messlist* object_mess(void* x, symbol* s)
{
    kivclass* c = nullptr;
    if (x) {
        auto o = static_cast<object*>(x);
        // A message list that is not new style is the object's own table, ended by a null
        // selector. A miss there is final: the class is not searched.
        if (o->message_list && !entry1_is_new_style(o->message_list)) {
            for (messlist* e = o->message_list; e->selector; ++e) {
                if (e->selector == s)
                    return e;
            }
            return nullptr;
        }
        c = class_from_entry1(o->message_list);
        // Methods attached to this one object win over the entries of its class.
        if (c && (c->flags & CLASS_FLAG_OBJECT_METHODS) && c->message_list && s) {
            if (method_object* mo = object_getmethod_object(x, s))
                return &mo->entry;
        }
    }
    return class_mess(c, s);
}

KIV_EXPORT void stdlist(void* x, symbol* s, short ac, atom* av)
{
    if (ac <= 0 || !av)
        return;
    auto o = static_cast<object*>(x);
    if (object_isnogood(o)) {
        bug("zgetfn (%s): corrupt object", std_syms().list->name);
        return;
    }
    kivclass* c = object_class(o);
    if (method m = getfn_shared(o, std_syms().list)) {
        call_method_gimme(m, o, s, ac, av);
        return;
    }
    if (c && c->tiny) {
        object_error(o, "doesn't understand \"%s\"", std_syms().list->name);
        return;
    }
    auto in = static_cast<t_inlet*>(o->inlets);
    // An obex container in this field is not an inlet chain, so the object counts as having no
    // inlets.
    if (in && is_obex_container(in))
        in = nullptr;
    // Atom 0 waits until the other inlets have their values, because its method may use them. For
    // 1 2.5 3, the chain receives 2.5 and 3, then the int method receives 1. A symbol is skipped
    // but still uses up its inlet, and surplus atoms are dropped.
    for (short i = 1; i < ac && in; ++i, in = static_cast<t_inlet*>(in->next)) {
        if (av[i].a_type == atomtype_long)
            inlet_int(in, av[i].a_w.w_long);
        else if (av[i].a_type == atomtype_float)
            inlet_float(in, av[i].a_w.w_float);
    }
    if (av[0].a_type == atomtype_long || av[0].a_type == atomtype_float)
        trigger_leftmost(o, av[0]);
}

KIV_EXPORT void stdfloat(void* x, double f)
{
    auto o = static_cast<object*>(x);
    if (object_isnogood(o)) {
        bug("egetfn (%s): corrupt object", std_syms().int_->name);
        return;
    }
    // The cast cuts toward zero: 2.9 arrives as 2, -2.9 as -2.
    if (method m = getfn_shared(o, std_syms().int_))
        method_as<void* (*)(void*, t_atom_long)>(m)(o, static_cast<t_atom_long>(f));
}

}  // extern "C"
