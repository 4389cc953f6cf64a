// The route box: a message matching an argument (its selector, or its first value) leaves by
// that argument's outlet without the matched part ("routepass": whole); a message matching
// nothing leaves unchanged by the rightmost outlet. Inlet k replaces argument k.
#include <cstdio>
#include <vector>

#include "boxes/box_common.h"
#include "common/method_cast.h"
#include "routing/routing_classes.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace {

// Holds a table that pairs each match atom with an outlet, and sends an incoming message to every
// entry it matches, in argument order, or to the reject outlet when none does. Numbers go through
// route_number, lists through route_list, and selectors, bang included, through route_anything;
// all three first ask proxy_getinlet where the message came in, because on a right inlet it
// replaces a match. route_new fixes the table's size, so later changes overwrite atoms in place
// and outlets keep their positions.
struct Entry {
    atom match;
    void* outlet;
};

struct t_route {
    object ob;
    void* reject;
    std::vector<Entry>* entries;  // in argument order
    std::vector<void*>* proxies;
    t_atom_long inletnum;
    char pass;
};

symbol* sym(const char* s)
{
    return gensym(s);
}

bool is_symbol(const atom& a, symbol* s)
{
    return a.a_type == atomtype_symbol && a.a_w.w_sym == s;
}

// Replaces the match of inlet k (1 .. count); other inlets do nothing.
void set_match(t_route* x, const atom& a)
{
    const t_atom_long k = proxy_getinlet(x);
    if (k >= 1 && k <= static_cast<t_atom_long>(x->entries->size()))
        (*x->entries)[static_cast<std::size_t>(k - 1)].match = a;
}

// The types must agree, so int 3 does not equal float 3.0 here, although number_matches accepts
// that pair in a list. A symbol entry fails on the type test, since the input from route_number is
// a number.
bool same_number(const atom& a, const atom& b)
{
    if (a.a_type != b.a_type)
        return false;
    return a.a_type == atomtype_long ? a.a_w.w_long == b.a_w.w_long : a.a_w.w_float == b.a_w.w_float;
}

void send_number(void* outlet, const atom& a)
{
    if (a.a_type == atomtype_long)
        outlet_int(outlet, a.a_w.w_long);
    else
        outlet_float(outlet, a.a_w.w_float);
}

// An int or a float: entries naming its type send it; entries of the same type and value
// send it when passing, else bang.
void route_number(t_route* x, const atom& in, symbol* type)
{
    if (proxy_getinlet(x) != 0) {
        set_match(x, in);
        return;
    }
    bool matched = false;
    // There is no early exit: with the arguments int 5 5 and pass off, an input of 5 leaves as 5
    // by the first outlet and as a bang by the other two. An outlet can lead back into a right
    // inlet during this loop; that overwrites an atom but never resizes the vector.
    for (const Entry& e : *x->entries) {
        if (is_symbol(e.match, type) || (x->pass && same_number(e.match, in)))
            send_number(e.outlet, in);
        else if (same_number(e.match, in))
            outlet_bang(e.outlet);
        else
            continue;
        matched = true;
    }
    if (!matched)
        send_number(x->reject, in);
}

void route_int(t_route* x, t_atom_long n)
{
    static symbol* const s_int = sym("int");
    atom a;
    atom_setlong(&a, n);
    route_number(x, a, s_int);
}

void route_float(t_route* x, double f)
{
    static symbol* const s_float = sym("float");
    atom a;
    atom_setfloat(&a, f);
    route_number(x, a, s_float);
}

// A number entry against the first atom of a list: integers and floats meet in single precision.
bool number_matches(const atom& entry, const atom& first)
{
    // Two integers compare exactly. Against a float the integer entry is rounded first: entry
    // 16777217 becomes 16777216.0, so a first atom of 16777216.0 matches it.
    if (entry.a_type == atomtype_long)
        return first.a_type == atomtype_long
                   ? first.a_w.w_long == entry.a_w.w_long
                   : first.a_type == atomtype_float &&
                         first.a_w.w_float == static_cast<double>(static_cast<float>(entry.a_w.w_long));
    return first.a_type == atomtype_float
               ? first.a_w.w_float == entry.a_w.w_float
               : first.a_type == atomtype_long &&
                     static_cast<double>(static_cast<float>(first.a_w.w_long)) == entry.a_w.w_float;
}

void route_list(t_route* x, symbol*, long argc, atom* argv)
{
    if (proxy_getinlet(x) != 0) {
        if (argc > 0 && argv)
            set_match(x, argv[0]);
        return;
    }
    if (argc <= 0 || !argv)
        return;
    static symbol* const s_list = sym("list");
    const atom& first = argv[0];
    const bool number_first = first.a_type == atomtype_long || first.a_type == atomtype_float;
    const auto ac = kiv::objects::sendable_count(argc);
    bool matched = false;
    for (const Entry& e : *x->entries) {
        const atom& m = e.match;
        // An entry list takes a list that starts with a number and sends it whole even when not
        // passing. It is tested first so that the word list is not compared with the first atom
        // like an ordinary symbol.
        if (is_symbol(m, s_list)) {
            if (!number_first)
                continue;
            outlet_list(e.outlet, s_list, ac, argv);
        } else if (m.a_type == atomtype_long || m.a_type == atomtype_float ? number_matches(m, first)
                                                                             : is_symbol(first, m.a_w.w_sym)) {
            // For the argument 3, the list 3 4 5 leaves as the list 4 5, and 3 4 leaves as the int
            // 4; when passing, both leave whole. output_stripped gets the unclamped count because
            // it clamps for itself.
            if (x->pass)
                outlet_list(e.outlet, s_list, ac, argv);
            else
                kiv::objects::output_stripped(e.outlet, argc - 1, argv + 1);
        } else {
            continue;
        }
        matched = true;
    }
    if (!matched)
        outlet_list(x->reject, s_list, ac, argv);
}

// The selector s is not part of argv, so a match passes argc and argv on as they are: foo 1 2 on
// the entry foo gives the list 1 2, and foo alone gives a bang.
void route_anything(t_route* x, symbol* s, long argc, atom* argv)
{
    if (proxy_getinlet(x) != 0) {
        atom a;
        atom_setsym(&a, s);
        set_match(x, a);
        return;
    }
    const auto ac = kiv::objects::sendable_count(argc);
    bool matched = false;
    for (const Entry& e : *x->entries) {
        if (!is_symbol(e.match, s))
            continue;
        if (x->pass)
            outlet_anything(e.outlet, s, ac, argv);
        else
            kiv::objects::output_stripped(e.outlet, argc, argv);
        matched = true;
    }
    if (!matched)
        outlet_anything(x->reject, s, ac, argv);
}

void route_bang(t_route* x)
{
    static symbol* const s_bang = sym("bang");
    route_anything(x, s_bang, 0, nullptr);
}

void route_assist(t_route* x, void*, long m, long a, char* s)
{
    const auto count = static_cast<long>(x->entries->size());
    char value[256] = "";
    auto text_of = [&](long k) {
        char* t = nullptr;
        long size = 0;
        // atom_gettext hands back allocated text, so it is copied into value, cut to 255
        // characters, and freed before the message is built.
        atom_gettext(1, &(*x->entries)[static_cast<std::size_t>(k)].match, &size, &t, 0);
        std::snprintf(value, sizeof value, "%s", t ? t : "");
        if (t)
            sysmem_freeptr(t);
    };
    if (m == kiv::objects::kAssistInlet) {
        if (a == 0) {
            std::snprintf(s, kiv::objects::kAssistSize, "Number or list to be Routed");
        } else if (a >= 1 && a <= count) {
            text_of(a - 1);
            std::snprintf(s, kiv::objects::kAssistSize, "Change Selector for Match %s", value);
        }
    } else if (a >= 0 && a < count) {
        text_of(a);
        std::snprintf(s, kiv::objects::kAssistSize, "Outputs if Input Matches %s", value);
    } else {
        std::snprintf(s, kiv::objects::kAssistSize, "Input if Input Doesn't Match");
    }
}

void route_helpname(t_route* x, char* s)
{
    // Ten bytes hold the nine letters of routepass and the closing null.
    std::snprintf(s, 10, "%s", x->pass ? "routepass" : "route");
}

kivclass* make_route_class();

void* route_new(symbol* s, long argc, atom* argv)
{
    atom zero;
    atom_setlong(&zero, 0);
    if (argc <= 0 || !argv) {
        argc = 1;
        argv = &zero;
    }
    auto* x = static_cast<t_route*>(object_alloc(kiv::objects::box_class<make_route_class>()));
    if (!x)
        return nullptr;
    static symbol* const s_routepass = sym("routepass");
    // The class answers to both names; the one used to create the box decides the mode for its
    // whole life.
    x->pass = s == s_routepass;
    x->entries = new std::vector<Entry>(static_cast<std::size_t>(argc));
    x->proxies = new std::vector<void*>;
    // Outlets are added from right to left: reject comes first to be rightmost, and the last loop
    // runs downwards so that entry 0 gets the leftmost.
    x->reject = outlet_new(x, nullptr);
    for (long k = argc; k >= 1; --k)
        x->proxies->push_back(proxy_new(x, k, &x->inletnum));
    for (long k = argc - 1; k >= 0; --k)
        (*x->entries)[static_cast<std::size_t>(k)] = Entry{argv[k], outlet_new(x, nullptr)};
    return x;
}

void route_free(t_route* x)
{
    // The proxies were given the address of inletnum, so they go before the box does. The tests
    // allow for a box whose vectors were never made.
    if (x->proxies)
        for (void* p : *x->proxies)
            if (p)
                object_free(p);
    delete x->proxies;
    delete x->entries;
}

kivclass* make_route_class()
{
    kivclass* c =
        class_new("route", as_method(&route_new), as_method(&route_free), sizeof(t_route), nullptr, atomtype_gimme, 0);
    if (!c)
        return nullptr;
    add_method(c, &route_int, "int", atomtype_long);
    add_method(c, &route_float, "float", atomtype_float);
    add_method(c, &route_list, "list", atomtype_gimme);
    add_method(c, &route_anything, "anything", atomtype_gimme);
    add_method(c, &route_bang, "bang");
    add_method(c, &route_assist, "assist", atomtype_cant);
    add_method(c, &route_helpname, "helpname", atomtype_cant);
    return c;
}

}  // namespace

namespace kiv::objects {

void route_initclass()
{
    if (kivclass* c = box_class<make_route_class>())
        class_alias(c, gensym("routepass"));
}

}  // namespace kiv::objects
