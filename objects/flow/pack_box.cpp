// The pack box: one element per inlet, each of a type fixed at creation; the left inlet
// stores and sends all elements as one message.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <vector>

#include "boxes/box_common.h"
#include "common/method_cast.h"
#include "flow/flow_classes.h"
#include "kiv/preset_capture.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace {

// Collects values arriving at several inlets and sends them together when the left inlet is used.
// Each inlet but the left is a proxy, and handlers ask current_inlet where a message came in,
// store through fill and update, then call output_to if it was inlet 0. The elements vector gets
// its size and types in pack_new and keeps both until pack_free; later messages replace values
// only. The set message stores without sending, and nth, send and preset read the elements without
// changing them.
struct t_pack {
    object ob;
    std::vector<atom>* elements;
    std::vector<void*>* proxies;
    t_atom_long inlet;
    void* outlet;
};

kivclass* make_pack_class();

// Stores the value into the element, converted to the element's type.
void update(atom& e, const atom& v)
{
    // The switch is on the element's own type and each branch writes that type back, so the type
    // never changes. An int element stores 3 for 3.9, -3 for -3.9 and 0 for a symbol; a symbol
    // element stores the empty symbol for a number.
    switch (e.a_type) {
    case atomtype_long:
        atom_setlong(&e, v.a_type == atomtype_long    ? v.a_w.w_long
                         : v.a_type == atomtype_float ? static_cast<t_atom_long>(std::trunc(v.a_w.w_float))
                                                      : 0);
        break;
    case atomtype_float:
        atom_setfloat(&e, v.a_type == atomtype_long    ? static_cast<double>(v.a_w.w_long)
                          : v.a_type == atomtype_float ? v.a_w.w_float
                                                       : 0.0);
        break;
    default:
        atom_setsym(&e, v.a_type == atomtype_symbol ? v.a_w.w_sym : gensym(""));
        break;
    }
}

long current_inlet(t_pack* x)
{
    return static_cast<long>(proxy_getinlet(x));
}

// Sends the elements: as a message named by a symbol first element, else as a list.
void output_to(t_pack* x, void* target)
{
    std::vector<atom>& e = *x->elements;
    // Fits a short because pack_new stops at SHRT_MAX elements; e[0] exists because it makes at
    // least one.
    const auto n = static_cast<short>(e.size());
    if (e[0].a_type == atomtype_symbol) {
        if (target)
            typedmess(target, e[0].a_w.w_sym, static_cast<short>(n - 1), e.data() + 1);
        else
            outlet_anything(x->outlet, e[0].a_w.w_sym, static_cast<short>(n - 1), e.data() + 1);
    } else if (target) {
        typedmess(target, gensym("list"), n, e.data());
    } else {
        outlet_list(x->outlet, gensym("list"), n, e.data());
    }
}

void fill(t_pack* x, long from, long ac, const atom* av)
{
    std::vector<atom>& e = *x->elements;
    // Atoms past the last element are dropped, and elements that get no atom keep their value:
    // with 3 elements, 4 atoms from index 1 fill only indexes 1 and 2.
    for (long i = 0; i < ac && from + i < static_cast<long>(e.size()); ++i)
        update(e[from + i], av[i]);
}

void store_one(t_pack* x, const atom& v)
{
    const long k = current_inlet(x);
    fill(x, k, 1, &v);
    if (k == 0)
        output_to(x, nullptr);
}

void pack_bang(t_pack* x)
{
    if (current_inlet(x) == 0)
        output_to(x, nullptr);
}

void pack_int(t_pack* x, t_atom_long n)
{
    atom a;
    atom_setlong(&a, n);
    store_one(x, a);
}

void pack_float(t_pack* x, double f)
{
    atom a;
    atom_setfloat(&a, f);
    store_one(x, a);
}

void pack_symbol(t_pack* x, symbol* s)
{
    atom a;
    atom_setsym(&a, s);
    store_one(x, a);
}

void pack_list(t_pack* x, symbol*, long ac, atom* av)
{
    const long k = current_inlet(x);
    fill(x, k, ac, av);
    // Even an empty list in the left inlet sends the stored elements.
    if (k == 0)
        output_to(x, nullptr);
}

void pack_set(t_pack* x, symbol*, long ac, atom* av)
{
    fill(x, current_inlet(x), ac, av);
}

void pack_anything(t_pack* x, symbol* s, long ac, atom* av)
{
    const long k = current_inlet(x);
    // The selector belongs to this inlet's element and the arguments to those after it: foo 1 2 in
    // inlet 1 puts foo at index 1, 1 at index 2 and 2 at index 3. A number element takes foo as 0.
    fill(x, k + 1, ac, av);
    atom a;
    atom_setsym(&a, s);
    update((*x->elements)[k], a);
    if (k == 0)
        output_to(x, nullptr);
}

void pack_nth(t_pack* x, t_atom_long n)
{
    std::vector<atom>& e = *x->elements;
    // Here n counts from 1; outside the elements nothing is sent.
    if (n < 1 || n > static_cast<t_atom_long>(e.size()))
        return;
    atom& a = e[n - 1];
    if (a.a_type == atomtype_long)
        outlet_int(x->outlet, a.a_w.w_long);
    else if (a.a_type == atomtype_float)
        outlet_float(x->outlet, a.a_w.w_float);
    else
        outlet_anything(x->outlet, a.a_w.w_sym, 0, nullptr);
}

void pack_send(t_pack* x, symbol*, long ac, atom* av)
{
    if (ac < 1 || av[0].a_type != atomtype_symbol) {
        object_error(&x->ob, "missing or incorrect arguments to send");
        return;
    }
    void* bound = av[0].a_w.w_sym->binding;
    // Sending works from the left inlet only, and a name without a usable receiver is passed over
    // with no error.
    if (current_inlet(x) != 0 || !bound || object_isnogood(bound))
        return;
    output_to(x, bound);
}

void pack_preset(t_pack* x)
{
    binbuf* b = preset_capture_get();
    if (!b)
        return;
    // The box, its class name and the word list come before the elements: 5 and 0.5 make a record
    // of five atoms, ending in a list message of the form pack_list takes.
    std::vector<atom> record(3);
    atom_setobj(&record[0], x);
    atom_setsym(&record[1], object_classname(x));
    atom_setsym(&record[2], gensym("list"));
    record.insert(record.end(), x->elements->begin(), x->elements->end());
    // The buffer cuts any record to its longest message; the count must not wrap first.
    const auto n = static_cast<short>(std::min<std::size_t>(record.size(), SHRT_MAX));
    binbuf_insert(b, nullptr, n, record.data());
}

void pack_assist(t_pack* x, void*, long m, long a, char* s)
{
    if (m != kiv::objects::kAssistInlet) {
        std::snprintf(s, kiv::objects::kAssistSize, "Combined list from Inputs");
        return;
    }
    const std::vector<atom>& e = *x->elements;
    const short type = a >= 0 && a < static_cast<long>(e.size()) ? e[a].a_type : short{atomtype_none};
    const char* name = type == atomtype_long    ? "int"
                       : type == atomtype_float  ? "float"
                       : type == atomtype_symbol ? "symbol"
                                                 : "???";
    if (a == 0)
        std::snprintf(s, kiv::objects::kAssistSize, "%s to be Element 1 In List, Causes Output", name);
    else
        std::snprintf(s, kiv::objects::kAssistSize, "%s to be Element %ld In List", name, a + 1);
}

void pack_free(t_pack* x)
{
    // The vector holds bare pointers, so deleting it first would lose the proxies that still need
    // freeing.
    if (x->proxies)
        for (void* p : *x->proxies)
            object_free(p);
    delete x->proxies;
    delete x->elements;
}

atom element_from(const atom& a)
{
    static symbol* const s_i = gensym("i");
    static symbol* const s_f = gensym("f");
    atom e = a;
    // The symbols i and f choose a type and start at 0, while other symbols and numbers give both
    // type and first value: 7 f foo makes int 7, float 0.0 and symbol foo.
    if (a.a_type == atomtype_symbol && a.a_w.w_sym == s_i)
        atom_setlong(&e, 0);
    else if (a.a_type == atomtype_symbol && a.a_w.w_sym == s_f)
        atom_setfloat(&e, 0.0);
    else if (a.a_type != atomtype_long && a.a_type != atomtype_float && a.a_type != atomtype_symbol)
        atom_setlong(&e, 0);
    return e;
}

void* pack_new(symbol*, long ac, atom* av)
{
    auto* x = static_cast<t_pack*>(object_alloc(kiv::objects::box_class<make_pack_class>()));
    if (!x)
        return nullptr;
    x->elements = new std::vector<atom>;
    x->proxies = new std::vector<void*>;
    if (ac <= 0) {
        x->elements->resize(2);
        atom_setlong(&(*x->elements)[0], 0);
        atom_setlong(&(*x->elements)[1], 0);
    } else {
        for (long i = 0; i < ac && i < SHRT_MAX; ++i)
            x->elements->push_back(element_from(av[i]));
    }
    // Runs from the last inlet down to 1. The box's own inlet is number 0, so a single element
    // needs no proxy.
    for (long k = static_cast<long>(x->elements->size()) - 1; k >= 1; --k)
        x->proxies->push_back(proxy_new(x, k, &x->inlet));
    x->outlet = outlet_new(x, nullptr);
    return x;
}

kivclass* make_pack_class()
{
    kivclass* c = class_new("pack", as_method(&pack_new), as_method(&pack_free), sizeof(t_pack), nullptr,
                            atomtype_gimme, 0);
    if (!c)
        return nullptr;
    add_method(c, &pack_bang, "bang");
    add_method(c, &pack_int, "int", atomtype_long);
    add_method(c, &pack_float, "float", atomtype_float);
    add_method(c, &pack_symbol, "symbol", atomtype_symbol);
    add_method(c, &pack_list, "list", atomtype_gimme);
    add_method(c, &pack_set, "set", atomtype_gimme);
    add_method(c, &pack_anything, "anything", atomtype_gimme);
    add_method(c, &pack_nth, "nth", atomtype_long);
    add_method(c, &pack_send, "send", atomtype_gimme);
    add_method(c, &pack_preset, "preset");
    add_method(c, &pack_assist, "assist", atomtype_cant);
    add_method(c, &stdinletinfo, "inletinfo", atomtype_cant);
    return c;
}

}  // namespace

namespace kiv::objects {

void pack_initclass()
{
    // The second name leads to the same class, and is added only when the class could be made.
    if (kivclass* c = box_class<make_pack_class>())
        class_alias(c, gensym("list"));
}

}  // namespace kiv::objects
