// The bag box: a collection of integers, newest first, added to or removed from by the left
// inlet as the right inlet's mode says.
#include <algorithm>
#include <cstdio>
#include <list>

#include "boxes/box_common.h"
#include "common/method_cast.h"
#include "flow/flow_classes.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace {

// Edits a list of integers under the control of a stored mode: with a non-zero mode an incoming
// integer is added, with 0 it is removed. The right inlet only stores the mode, so it has to be
// set before the integer it applies to. Items enter at the front; bang and "send" go through the
// list from there, while "cut" takes from the back and so yields the oldest. Whether equal values
// may be held together is settled at construction.
struct t_bag {
    object ob;
    t_atom_long mode;
    std::list<t_atom_long>* items;  // newest first
    short duplicates;
    void* outlet;
};

kivclass* make_bag_class();

void bag_int(t_bag* x, t_atom_long n)
{
    auto& items = *x->items;
    // The search starts at the newest item and removal takes just that match: with duplicates,
    // removing 5 from 5 3 5 leaves 3 5. Without duplicates, adding a value already present does
    // nothing, so the item keeps its old place.
    const auto found = std::find(items.begin(), items.end(), n);
    if (x->mode != 0) {
        if (x->duplicates || found == items.end())
            items.push_front(n);
    } else if (found != items.end()) {
        items.erase(found);
    }
}

void bag_in1(t_bag* x, t_atom_long n)
{
    x->mode = n;
}

void bag_bang(t_bag* x)
{
    // A copy: a receiver may change the bag while it is dumped.
    const std::list<t_atom_long> items = *x->items;
    for (t_atom_long n : items)
        outlet_int(x->outlet, n);
}

void bag_cut(t_bag* x)
{
    if (x->items->empty())
        return;
    // The item is taken out before it is sent, so a receiver that answers with another "cut" gets
    // the next one.
    const t_atom_long n = x->items->back();
    x->items->pop_back();
    outlet_int(x->outlet, n);
}

void bag_clear(t_bag* x)
{
    x->items->clear();
}

void bag_length(t_bag* x)
{
    outlet_int(x->outlet, static_cast<t_atom_long>(x->items->size()));
}

void bag_send(t_bag* x, symbol*, long ac, atom* av)
{
    // The first argument must be a symbol, because its binding names the receiver.
    if (ac < 1 || av[0].a_type != atomtype_symbol) {
        object_error(&x->ob, "missing or incorrect arguments to send");
        return;
    }
    void* bound = av[0].a_w.w_sym->binding;
    // A name with nothing usable bound to it is skipped without an error.
    if (!bound || object_isnogood(bound))
        return;
    // With the name alone the items themselves are sent; with "length" after it, only their
    // number. Another second argument sends nothing.
    if (ac == 1) {
        // Copied for the same reason as in bag_bang: the receiver may change the bag during the
        // loop.
        const std::list<t_atom_long> items = *x->items;
        for (t_atom_long n : items)
            object_method(bound, gensym("int"), reinterpret_cast<void*>(n));
    } else if (av[1].a_type == atomtype_symbol && av[1].a_w.w_sym == gensym("length")) {
        // object_method takes its arguments as pointers, so the integer travels in the pointer
        // value itself and points to nothing.
        object_method(bound, gensym("int"), reinterpret_cast<void*>(static_cast<t_atom_long>(x->items->size())));
    }
}

void bag_assist(t_bag*, void*, long m, long a, char* s)
{
    const char* text = " Output for Items When bang is Received";
    if (m == kiv::objects::kAssistInlet)
        text = a == 0 ? " list Adds Items, bang Dumps Items" : " Item Value in List";
    std::snprintf(s, kiv::objects::kAssistSize, "%s", text);
}

void bag_free(t_bag* x)
{
    delete x->items;
}

void* bag_new(symbol* s)
{
    auto* x = static_cast<t_bag*>(object_alloc(kiv::objects::box_class<make_bag_class>()));
    if (!x)
        return nullptr;
    x->items = new std::list<t_atom_long>;
    // The wording of the argument does not matter: a non-empty symbol allows duplicates. s is
    // tested before its name is read.
    x->duplicates = s && *s->name ? 1 : 0;
    intin(x, 1);
    x->outlet = intout(x);
    return x;
}

kivclass* make_bag_class()
{
    kivclass* c = class_new("bag", as_method(&bag_new), as_method(&bag_free), sizeof(t_bag), nullptr,
                            atomtype_symbol_or_empty, 0);
    if (!c)
        return nullptr;
    add_method(c, &bag_int, "int", atomtype_long);
    add_method(c, &stdfloat, "float", atomtype_float);
    add_method(c, &bag_in1, "in1", atomtype_long);
    add_method(c, &bag_bang, "bang");
    add_method(c, &bag_cut, "cut");
    add_method(c, &bag_clear, "clear");
    add_method(c, &bag_length, "length");
    add_method(c, &bag_send, "send", atomtype_gimme);
    add_method(c, &bag_assist, "assist", atomtype_cant);
    add_method(c, &stdinletinfo, "inletinfo", atomtype_cant);
    return c;
}

}  // namespace

namespace kiv::objects {

void bag_initclass()
{
    box_class<make_bag_class>();
}

}  // namespace kiv::objects
