// The value box: every value box of a name shares one stored message, kept in the name's hub.
// Any of them stores, any of them sends it on bang. The stored atoms are read and written
// under the hub's value lock, so boxes in different threads never see a half-made value.
#include <climits>
#include <cstdio>
#include <vector>

#include "boxes/box_common.h"
#include "common/method_cast.h"
#include "hub/through_internal.h"
#include "sendreceive/named_classes.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace {

// Stores a message in a hub shared by name and sends it again on bang. Each incoming message type
// is reduced to a run of atoms that store writes to the hub; value_bang copies that run and picks
// the outlet call from its size and first atom. The hub's value_lock guards the atoms and their
// count together. A box takes its hub in value_new and detaches from it in value_free.
struct t_value {
    object ob;
    t_through* hub;
    void* outlet;
};

// Declared ahead because value_new needs the class while make_value_class needs value_new.
kivclass* make_value_class();

// Replaces the stored value by the atoms (the selector first when given).
void store(t_value* x, symbol* selector, long ac, const atom* av)
{
    t_through* h = x->hub;
    // A selector takes the first place: "foo 1 2" has two arguments and is stored as three atoms.
    const t_atom_long n = ac + (selector ? 1 : 0);
    systhread_mutex_lock(h->value_lock);
    // The block is replaced only when the number of atoms changes; a value of the same length is
    // written over the old one.
    if (n != h->value_count) {
        sysmem_freeptr(h->value);
        h->value = n > 0 ? reinterpret_cast<atom*>(sysmem_newptr(n * static_cast<long>(sizeof(atom)))) : nullptr;
        // The count follows the block, so an empty message or a failed allocation leaves an empty
        // value and not a count without atoms.
        h->value_count = h->value ? n : 0;
    }
    if (h->value) {
        atom* at = h->value;
        if (selector)
            atom_setsym(at++, selector);
        for (long i = 0; i < ac; ++i)
            at[i] = av[i];
    }
    systhread_mutex_unlock(h->value_lock);
}

void value_int(t_value* x, t_atom_long n)
{
    atom a;
    atom_setlong(&a, n);
    store(x, nullptr, 1, &a);
}

void value_float(t_value* x, double f)
{
    atom a;
    atom_setfloat(&a, f);
    store(x, nullptr, 1, &a);
}

void value_symbol(t_value* x, symbol* s)
{
    atom a;
    atom_setsym(&a, s);
    // The word "symbol" is stored in front, so a bang sends "symbol foo" again and not a message
    // named foo.
    store(x, gensym("symbol"), 1, &a);
}

void value_list(t_value* x, symbol*, long ac, atom* av)
{
    // No selector is stored for a list, as value_bang recognises a list by its leading atom not
    // being a symbol.
    store(x, nullptr, ac, av);
}

void value_anything(t_value* x, symbol* s, long ac, atom* av)
{
    store(x, s, ac, av);
}

void value_bang(t_value* x)
{
    t_through* h = x->hub;
    systhread_mutex_lock(h->value_lock);
    // The atoms are copied under the lock and sent after it is released, so a message that leads
    // back to a box of this name can take the lock again.
    std::vector<atom> v(h->value, h->value + h->value_count);
    systhread_mutex_unlock(h->value_lock);
    if (v.empty())
        return;
    // Outlet calls take the count as a short, so a longer value is reported and not sent.
    if (v.size() > SHRT_MAX) {
        object_error(&x->ob, "value of %zu atoms is too long to send", v.size());
        return;
    }
    const auto n = static_cast<short>(v.size());
    // A single 5 goes out as an int, 1 2 as a list, and foo 1 as the message foo with one
    // argument. A single atom that is neither a number nor a symbol sends nothing.
    const atom& a = v[0];
    if (n == 1 && a.a_type == atomtype_long)
        outlet_int(x->outlet, a.a_w.w_long);
    else if (n == 1 && a.a_type == atomtype_float)
        outlet_float(x->outlet, a.a_w.w_float);
    else if (a.a_type == atomtype_symbol)
        outlet_anything(x->outlet, a.a_w.w_sym, static_cast<short>(n - 1), v.data() + 1);
    else if (n > 1)
        outlet_list(x->outlet, gensym("list"), n, v.data());
}

void value_dblclick(t_value* x)
{
    if (kiv_target_flags_get() & KIV_TARGET_EDITOR)
        object_method(x->hub, gensym("dblclick"));
}

void value_assist(t_value* x, void*, long m, long, char* s)
{
    if (m == kiv::objects::kAssistInlet)
        std::snprintf(s, kiv::objects::kAssistSize, "int or float Sets Value, bang Causes Output");
    else
        std::snprintf(s, kiv::objects::kAssistSize, "Value Shared by All value %s Objects", x->hub->name->name);
}

void value_free(t_value* x)
{
    through_detach(x->hub);
}

void* value_new(symbol*, long ac, atom* av)
{
    // The name is required and must be a symbol. No instance exists yet, so the error is reported
    // on the box being made.
    if (ac < 1 || av[0].a_type != atomtype_symbol) {
        object_error(kiv::objects::box_being_made(), "value: new: missing or bad arguments");
        return nullptr;
    }
    auto* x = static_cast<t_value*>(object_alloc(kiv::objects::box_class<make_value_class>()));
    if (!x)
        return nullptr;
    if (!(x->hub = through_new(av[0].a_w.w_sym))) {
        object_free(x);
        return nullptr;
    }
    x->outlet = outlet_new(x, nullptr);
    // Further arguments replace the value for all boxes of this name; a box typed with the name
    // alone leaves the shared value as it is.
    if (ac > 1)
        store(x, nullptr, ac - 1, av + 1);
    return x;
}

kivclass* make_value_class()
{
    kivclass* c = class_new("value", as_method(&value_new), as_method(&value_free), sizeof(t_value), nullptr,
                            atomtype_gimme, 0);
    if (!c)
        return nullptr;
    add_method(c, &value_bang, "bang");
    add_method(c, &value_int, "int", atomtype_long);
    add_method(c, &value_float, "float", atomtype_float);
    add_method(c, &value_symbol, "symbol", atomtype_symbol);
    add_method(c, &value_list, "list", atomtype_gimme);
    add_method(c, &value_anything, "anything", atomtype_gimme);
    add_method(c, &value_dblclick, "dblclick", atomtype_cant);
    add_method(c, &value_assist, "assist", atomtype_cant);
    return c;
}

}  // namespace

namespace kiv::objects {

void value_initclass()
{
    if (kivclass* c = box_class<make_value_class>())
        class_alias(c, gensym("v"));
}

}  // namespace kiv::objects
