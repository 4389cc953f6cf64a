// The select box: bang from the outlet of the first argument equal to the input; an input
// matching nothing leaves unchanged by the rightmost outlet. Inlet k replaces argument k.
#include <cstddef>
#include <cstdio>
#include <vector>

#include "boxes/box_common.h"
#include "common/method_cast.h"
#include "expr/ex_node.h"
#include "operators/fuzzy.h"
#include "routing/routing_classes.h"

using kiv::objects::add_method;
using kiv::objects::as_method;
using kiv::expr::float_to_int;

namespace {

// Tests an incoming number or symbol against a vector of values and bangs the outlet of the first
// one that fits; find gives its index, and hit sends the bang or reports failure, upon which the
// caller uses the reject outlet. Numbers are compared either by type, with loose widening the
// test, or, when matchfloat is on, as doubles with the epsilon tolerance. Right inlets go to
// set_value instead, and a list is reduced to its first atom and handed to the other methods. The
// values vector is never empty, and outlets has the same length.
struct t_select {
    object ob;
    void* reject;
    std::vector<atom>* values;
    std::vector<void*>* outlets;  // outlet k for value k
    std::vector<void*>* proxies;
    t_atom_long inletnum;
    // Set by creating the box without arguments or by a number reaching a right inlet while
    // matchfloat is off; nothing clears it again. It also lets a list replace the first value.
    char loose;  // integers also match float values by truncation
    char matchfloat;
    atom fuzzy;
    double epsilon;
};

// Index of the first value for which match(value) holds, or -1.
template <class Match>
long find(const t_select* x, Match match)
{
    // The search ends at the first fit, so with the values 5 5 an input of 5 bangs the first
    // outlet alone, where route would use both.
    const std::vector<atom>& v = *x->values;
    for (std::size_t k = 0; k < v.size(); ++k)
        if (match(v[k]))
            return static_cast<long>(k);
    return -1;
}

bool hit(t_select* x, long k)
{
    if (k < 0)
        return false;
    outlet_bang((*x->outlets)[static_cast<std::size_t>(k)]);
    return true;
}

bool match_as_floats(t_select* x, double d)
{
    // With epsilon 0 this is plain equality: the int value 3 fits 3.0 but not 3.5. A symbol value
    // counts as 0.0, so an input of 0 then hits it.
    return hit(x, find(x, [&](const atom& v) {
                   const double f = v.a_type == atomtype_symbol ? 0.0 : atom_getfloat(&v);
                   return x->epsilon == 0.0 ? f == d : fuzzy_floatcmp(d, f, x->epsilon) != 0;
               }));
}

void set_value(t_select* x, const atom& a, bool number)
{
    const t_atom_long k = proxy_getinlet(x);
    if (k < 1 || k > static_cast<t_atom_long>(x->values->size()))
        return;
    (*x->values)[static_cast<std::size_t>(k - 1)] = a;
    // A symbol leaves loose alone, and so does a number from an inlet outside the range, as that
    // has already returned.
    if (number && !x->matchfloat)
        x->loose = 1;
}

void select_int(t_select* x, t_atom_long n)
{
    if (proxy_getinlet(x) != 0) {
        atom a;
        atom_setlong(&a, n);
        set_value(x, a, true);
        return;
    }
    // By type, an input of 3 fits the int value 3; the float value 3.7 fits as well if loose is
    // set and float_to_int gives 3 for it.
    const bool matched =
        x->matchfloat ? match_as_floats(x, static_cast<double>(n)) : hit(x, find(x, [&](const atom& v) {
            return (v.a_type == atomtype_long && v.a_w.w_long == n) ||
                   (x->loose && v.a_type == atomtype_float && float_to_int(v.a_w.w_float) == n);
        }));
    if (!matched)
        outlet_int(x->reject, n);
}

void select_float(t_select* x, double f)
{
    if (proxy_getinlet(x) != 0) {
        atom a;
        atom_setfloat(&a, f);
        set_value(x, a, true);
        return;
    }
    // An int value is compared with the converted input even when loose is off; a float value is
    // not. With the values 3 and 3.7, an input of 3.7 bangs the first outlet if t is 3, because
    // order decides, not closeness.
    const t_atom_long t = float_to_int(f);
    const bool matched = x->matchfloat ? match_as_floats(x, f) : hit(x, find(x, [&](const atom& v) {
        return (v.a_type == atomtype_long && v.a_w.w_long == t) || (v.a_type == atomtype_float && v.a_w.w_float == f) ||
               (x->loose && v.a_type == atomtype_float && float_to_int(v.a_w.w_float) == t);
    }));
    if (!matched)
        outlet_float(x->reject, f);
}

bool match_symbol(t_select* x, symbol* s)
{
    return hit(x, find(x, [s](const atom& v) { return v.a_type == atomtype_symbol && v.a_w.w_sym == s; }));
}

void select_anything(t_select* x, symbol* s, long argc, atom* argv)
{
    if (proxy_getinlet(x) != 0) {
        atom a;
        atom_setsym(&a, s);
        set_value(x, a, false);
        return;
    }
    if (!match_symbol(x, s))
        outlet_anything(x->reject, s, kiv::objects::sendable_count(argc), argv);
}

void select_symbol(t_select* x, symbol* s)
{
    if (proxy_getinlet(x) != 0) {
        atom a;
        atom_setsym(&a, s);
        set_value(x, a, false);
        return;
    }
    if (match_symbol(x, s))
        return;
    // A bare symbol needs the selector symbol in front of it, so an unmatched foo leaves as symbol
    // foo.
    atom a;
    atom_setsym(&a, s);
    static symbol* const s_symbol = gensym("symbol");
    outlet_anything(x->reject, s_symbol, 1, &a);
}

void select_bang(t_select* x)
{
    static symbol* const s_bang = gensym("bang");
    select_symbol(x, s_bang);
}

void select_list(t_select* x, symbol*, long argc, atom* argv)
{
    if (proxy_getinlet(x) != 0 || argc <= 0 || !argv)
        return;
    // Must precede the test: a box made without arguments that gets 7 7 stores the second 7 as
    // value 0, then finds the first equal to it and bangs.
    if (x->loose && argc >= 2)
        (*x->values)[0] = argv[1];
    const atom& first = argv[0];
    if (first.a_type == atomtype_long)
        select_int(x, first.a_w.w_long);
    else if (first.a_type == atomtype_float)
        select_float(x, first.a_w.w_float);
    else if (first.a_type == atomtype_symbol)
        select_anything(x, first.a_w.w_sym, 0, nullptr);
}

// Changes value 0 like an int at inlet 1, but leaves loose as it is.
void select_in1(t_select* x, t_atom_long n)
{
    atom_setlong(&(*x->values)[0], n);
}

t_kiv_err select_fuzzy_set(t_select* x, void*, long argc, atom* argv)
{
    return kiv::objects::fuzzy_set(&x->fuzzy, &x->epsilon, argc, argv);
}

void select_assist(t_select* x, void*, long m, long a, char* s)
{
    const auto count = static_cast<long>(x->values->size());
    auto text_of = [&](long k) { return atom_string(&(*x->values)[static_cast<std::size_t>(k)]); };
    if (m == kiv::objects::kAssistInlet) {
        if (a == 0)
            std::snprintf(s, kiv::objects::kAssistSize, "Value to be Tested");
        else if (a >= 1 && a <= count)
            std::snprintf(s, kiv::objects::kAssistSize, "Set Value (%s) to Match", text_of(a - 1));
    } else if (a >= 0 && a < count) {
        std::snprintf(s, kiv::objects::kAssistSize, "bang if Input Matches %s", text_of(a));
    } else {
        std::snprintf(s, kiv::objects::kAssistSize, "Input if Input Doesn't Match");
    }
}

kivclass* make_select_class();

void* select_new(symbol*, long argc, atom* argv)
{
    auto* x = static_cast<t_select*>(object_alloc(kiv::objects::box_class<make_select_class>()));
    if (!x)
        return nullptr;
    // Counts the arguments before the first attribute, so 1 2 @matchfloat 1 gives 2 and the
    // attribute is not taken for values.
    const long plain = argc > 0 && argv ? attr_args_offset(kiv::objects::sendable_count(argc), argv) : 0;
    x->values = plain > 0 ? new std::vector<atom>(argv, argv + plain) : new std::vector<atom>(1);
    if (plain == 0)
        atom_setlong(&x->values->front(), 0);
    const long count = static_cast<long>(x->values->size());
    x->outlets = new std::vector<void*>(static_cast<std::size_t>(count));
    x->proxies = new std::vector<void*>;
    x->reject = outlet_new(x, nullptr);
    // Tests argc rather than plain: a box given attributes alone gets the value 0 but does not
    // start loose.
    x->loose = argc <= 0;
    x->matchfloat = 0;
    for (long k = count; k >= 1; --k)
        x->proxies->push_back(proxy_new(x, k, &x->inletnum));
    for (long k = count - 1; k >= 0; --k)
        (*x->outlets)[static_cast<std::size_t>(k)] = outlet_new(x, "bang");
    atom_setfloat(&x->fuzzy, 0.0);
    x->epsilon = 0.0;
    // Attributes come last, or the defaults set above would overwrite what they store in
    // matchfloat, fuzzy and epsilon.
    if (argc > 0 && argv)
        attr_args_process(x, kiv::objects::sendable_count(argc), argv);
    return x;
}

void select_free(t_select* x)
{
    if (x->proxies)
        for (void* p : *x->proxies)
            if (p)
                object_free(p);
    delete x->proxies;
    delete x->outlets;
    delete x->values;
}

void add_matchfloat(kivclass* c, const char* name)
{
    // Both attribute names use the same field, so setting exact sets matchfloat; the class marks
    // exact as an alias.
    class_addattr(c, attr_offset_new(name, gensym("char"), 0, nullptr, nullptr, offsetof(t_select, matchfloat)));
    class_attr_addattr_parse(c, name, "style", gensym("symbol"), 0, "onoff");
    class_attr_addattr_format(c, name, "label", gensym("symbol"), 0, "s", gensym("Match Float Values"));
}

kivclass* make_select_class()
{
    kivclass* c = class_new("select", as_method(&select_new), as_method(&select_free), sizeof(t_select), nullptr,
                            atomtype_gimme, 0);
    if (!c)
        return nullptr;
    add_method(c, &select_bang, "bang");
    add_method(c, &select_int, "int", atomtype_long);
    add_method(c, &select_in1, "in1", atomtype_long);
    add_method(c, &select_float, "float", atomtype_float);
    add_method(c, &select_list, "list", atomtype_gimme);
    add_method(c, &select_anything, "anything", atomtype_gimme);
    add_method(c, &select_symbol, "symbol", atomtype_symbol_or_empty);
    add_method(c, &select_assist, "assist", atomtype_cant);
    add_method(c, &stdinletinfo, "inletinfo", atomtype_cant);
    add_matchfloat(c, "matchfloat");
    add_matchfloat(c, "exact");
    class_attr_addattr_parse(c, "exact", "alias", gensym("symbol"), 0, "matchfloat");
    kiv::objects::fuzzy_addattr(c, as_method(&select_fuzzy_set), offsetof(t_select, fuzzy));
    return c;
}

}  // namespace

namespace kiv::objects {

void select_initclass()
{
    if (kivclass* c = box_class<make_select_class>())
        class_alias(c, gensym("sel"));
}

}  // namespace kiv::objects
