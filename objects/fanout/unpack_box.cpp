// The unpack box: the elements of a list leave separate outlets, right to left, and are kept
// for "bang".
#include <algorithm>
#include <cstdio>
#include <vector>

#include "boxes/box_common.h"
#include "common/method_cast.h"
#include "fanout/fanout_classes.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace {

// Spreads a message over a row of outlets and remembers what each one was given. The handlers for
// lists, single numbers, other messages and bang all go through unpack_element, which stores the
// atom and sends it in the form the outlet's kind asks for. Kinds and first values come from the
// arguments through element_for. The constructor leaves at least one element and the vector keeps
// its size afterwards, which the handlers rely on when they address element 0.
enum UnpackKind : short { kUnpackInt = 1, kUnpackFloat = 2, kUnpackSymbol = 3 };

struct Element {
    atom value;  // the last value sent, first the argument's
    short kind;  // kUnpackInt, kUnpackFloat, kUnpackSymbol, or the type of any other argument atom
    void* outlet;
};

struct t_unpack {
    object ob;
    std::vector<Element>* elements;  // leftmost outlet first
};

kivclass* make_unpack_class();

// Numbers read as numbers (a float cut toward zero for an integer); any other atom as 0.
t_atom_long to_int(const atom& a)
{
    return a.a_type == atomtype_long || a.a_type == atomtype_float ? atom_getlong(&a) : 0;
}

double to_float(const atom& a)
{
    return a.a_type == atomtype_long || a.a_type == atomtype_float ? atom_getfloat(&a) : 0.0;
}

// i is not checked here; callers keep it below the element count.
void unpack_element(t_unpack* x, std::size_t i, const atom& a)
{
    Element& e = (*x->elements)[i];
    // The atom is stored unconverted and before output. An integer outlet given 2.7 sends 2 but
    // keeps 2.7, and a bang that a receiver triggers in return already finds the new value.
    e.value = a;
    switch (e.kind) {
    case kUnpackFloat: outlet_float(e.outlet, to_float(a)); break;
    case kUnpackInt: outlet_int(e.outlet, to_int(a)); break;
    // A symbol outlet does not force a type: numbers leave as numbers and a symbol as a message
    // without arguments. Other atoms are stored but not sent.
    case kUnpackSymbol:
        if (a.a_type == atomtype_long)
            outlet_int(e.outlet, a.a_w.w_long);
        else if (a.a_type == atomtype_float)
            outlet_float(e.outlet, a.a_w.w_float);
        else if (a.a_type == atomtype_symbol)
            outlet_anything(e.outlet, a.a_w.w_sym, 0, nullptr);
        break;
    default: break;
    }
}

std::size_t count(t_unpack* x)
{
    return x->elements->size();
}

void unpack_list(t_unpack* x, symbol*, long ac, atom* av)
{
    // Surplus atoms are dropped, and outlets beyond the list stay silent and keep their values:
    // with 3 outlets, 5 6 sends 6 from the middle one, then 5 from the left. The max stops a
    // negative ac from turning into a huge unsigned count.
    const std::size_t n = std::min(count(x), static_cast<std::size_t>(std::max(ac, 0L)));
    for (std::size_t i = n; i-- > 0;)
        unpack_element(x, i, av[i]);
}

// A single number counts as a list of one: it goes to the leftmost outlet and leaves the other
// stored values alone.
void unpack_int(t_unpack* x, t_atom_long n)
{
    atom a;
    atom_setlong(&a, n);
    unpack_element(x, 0, a);
}

void unpack_float(t_unpack* x, double f)
{
    atom a;
    atom_setfloat(&a, f);
    unpack_element(x, 0, a);
}

// The selector is element 0, the atoms the elements after it.
void unpack_anything(t_unpack* x, symbol* s, long ac, atom* av)
{
    // One element is reserved for the selector. The subtraction cannot wrap below zero, because
    // there is at least one element. With 3 outlets, "foo 1 2" sends 2, then 1, then foo.
    const std::size_t m = std::min(count(x) - 1, static_cast<std::size_t>(std::max(ac, 0L)));
    for (std::size_t i = m; i-- > 0;)
        unpack_element(x, i + 1, av[i]);
    // The selector goes last to keep the order from right to left. If element 0 is numeric, the
    // symbol is sent as 0.
    atom a;
    atom_setsym(&a, s);
    unpack_element(x, 0, a);
}

void unpack_bang(t_unpack* x)
{
    // Stored atoms take the same path as new ones, so they are converted again and storing them
    // changes nothing.
    for (std::size_t i = count(x); i-- > 0;)
        unpack_element(x, i, (*x->elements)[i].value);
}

void unpack_assist(t_unpack*, void*, long m, long a, char* s)
{
    if (m == kiv::objects::kAssistInlet)
        std::snprintf(s, kiv::objects::kAssistSize, "List to be Unpacked");
    else
        std::snprintf(s, kiv::objects::kAssistSize, "Element %ld of List", a + 1);
}

void unpack_free(t_unpack* x)
{
    delete x->elements;
}

Element element_for(const atom& a)
{
    static symbol* const s_i = gensym("i");
    static symbol* const s_f = gensym("f");
    // The atom's own type is the starting kind; it remains for arguments that are neither numbers
    // nor symbols.
    Element e{a, a.a_type, nullptr};
    if (a.a_type == atomtype_long) {
        e.kind = kUnpackInt;
    } else if (a.a_type == atomtype_float) {
        e.kind = kUnpackFloat;
    } else if (a.a_type == atomtype_symbol && a.a_w.w_sym == s_i) {
        e.kind = kUnpackInt;
        // The letter only names the kind, so the stored value becomes a number: a bang before
        // other input sends 0.
        atom_setlong(&e.value, 0);
    } else if (a.a_type == atomtype_symbol && a.a_w.w_sym == s_f) {
        e.kind = kUnpackFloat;
        atom_setfloat(&e.value, 0.0);
    } else if (a.a_type == atomtype_symbol) {
        // Other symbols keep themselves as the first value, so an early bang sends them as
        // messages.
        e.kind = kUnpackSymbol;
    }
    return e;
}

// Symbol outlets are left untyped, since unpack_element may send numbers or messages from them.
const char* outlet_type(short kind)
{
    return kind == kUnpackInt ? "int" : kind == kUnpackFloat ? "float" : nullptr;
}

kivclass* make_unpack_class()
{
    kivclass* c = class_new("unpack", as_method(&unpack_new), as_method(&unpack_free), sizeof(t_unpack), nullptr,
                            atomtype_gimme, 0);
    if (!c)
        return nullptr;
    add_method(c, &unpack_bang, "bang");
    add_method(c, &unpack_list, "list", atomtype_gimme);
    add_method(c, &unpack_int, "int", atomtype_long);
    add_method(c, &unpack_float, "float", atomtype_float);
    add_method(c, &unpack_anything, "anything", atomtype_gimme);
    add_method(c, &unpack_assist, "assist", atomtype_cant);
    return c;
}

}  // namespace

extern "C" {

KIV_EXPORT void* unpack_new(symbol*, long ac, atom* av)
{
    auto* x = static_cast<t_unpack*>(object_alloc(kiv::objects::box_class<make_unpack_class>()));
    if (!x)
        return nullptr;
    x->elements = new std::vector<Element>;
    std::vector<Element>& e = *x->elements;
    // Without arguments there are two integer outlets, and a first bang sends 0 from both.
    if (ac <= 0) {
        atom zero;
        atom_setlong(&zero, 0);
        e.assign(2, Element{zero, kUnpackInt, nullptr});
    } else {
        // Each argument makes an element whatever its type, so element i always belongs to
        // argument i.
        for (long i = 0; i < ac; ++i)
            e.push_back(element_for(av[i]));
    }
    // Creation from the last element to the first puts element 0 at the left.
    for (std::size_t i = e.size(); i-- > 0;)
        e[i].outlet = outlet_new(x, outlet_type(e[i].kind));
    return x;
}

KIV_EXPORT void unpack_initclass(void)
{
    kiv::objects::box_class<make_unpack_class>();
}

}  // extern "C"
