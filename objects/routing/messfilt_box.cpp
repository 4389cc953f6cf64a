// The messfilt box: messages whose selector is one of its (at most ten) arguments leave by
// that argument's outlet without the selector; others leave unchanged by the rightmost.
#include <cstdio>

#include "boxes/box_common.h"
#include "common/method_cast.h"
#include "routing/routing_classes.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace {

constexpr long kMaxEntries = 10;

struct Filter {
    void* outlet;
    symbol* selector;
};

// Only the first count entries are filled in. The reject outlet is kept apart, so no index in
// entries refers to it.
struct t_messfilt {
    object ob;
    long count;
    void* reject;
    Filter entries[kMaxEntries];
};

// Calls send(outlet) for each entry of the selector, last argument first; false when none.
template <class Send>
bool each_match(t_messfilt* x, symbol* s, Send send)
{
    bool matched = false;
    // Going down gives output from right to left. A selector given twice is sent twice: with
    // arguments "foo bar foo", the message foo leaves by outlet 2 and then by outlet 0. With no
    // arguments nothing matches and callers use the reject outlet.
    for (long k = x->count - 1; k >= 0; --k) {
        if (x->entries[k].selector != s)
            continue;
        send(x->entries[k].outlet);
        matched = true;
    }
    return matched;
}

// Typed messages are compared by their type's name, so the argument "bang" catches a bang. It
// leaves as a bang.
void messfilt_bang(t_messfilt* x)
{
    if (!each_match(x, gensym("bang"), [](void* o) { outlet_bang(o); }))
        outlet_bang(x->reject);
}

void messfilt_int(t_messfilt* x, t_atom_long n)
{
    if (!each_match(x, gensym("int"), [n](void* o) { outlet_int(o, n); }))
        outlet_int(x->reject, n);
}

void messfilt_float(t_messfilt* x, double f)
{
    if (!each_match(x, gensym("float"), [f](void* o) { outlet_float(o, f); }))
        outlet_float(x->reject, f);
}

void messfilt_list(t_messfilt* x, symbol* s, long argc, atom* argv)
{
    const auto ac = kiv::objects::sendable_count(argc);
    if (!each_match(x, gensym("list"), [=](void* o) { outlet_list(o, s, ac, argv); }))
        outlet_list(x->reject, s, ac, argv);
}

// Compares the message's own selector. A match sends only the arguments, while the reject outlet
// gets the selector too.
void messfilt_anything(t_messfilt* x, symbol* s, long argc, atom* argv)
{
    if (!each_match(x, s, [=](void* o) { kiv::objects::output_stripped(o, argc, argv); }))
        outlet_anything(x->reject, s, kiv::objects::sendable_count(argc), argv);
}

void messfilt_assist(t_messfilt* x, void*, long m, long a, char* s)
{
    // For outlets, a is the index from the left: 0 to count - 1 are the arguments, and count is
    // the reject outlet.
    if (m == kiv::objects::kAssistInlet)
        std::snprintf(s, kiv::objects::kAssistSize, "Message to be Routed");
    else if (a >= 0 && a < x->count)
        std::snprintf(s, kiv::objects::kAssistSize, "Message Arguments if Message is %s", x->entries[a].selector->name);
    else
        std::snprintf(s, kiv::objects::kAssistSize, "Input Message if Message Doesn't Match");
}

// Declared early because messfilt_new and the class maker refer to each other.
kivclass* make_messfilt_class();

void* messfilt_new(symbol*, long argc, atom* argv)
{
    auto* x = static_cast<t_messfilt*>(object_alloc(kiv::objects::box_class<make_messfilt_class>()));
    if (!x)
        return nullptr;
    // A negative count becomes 0, and arguments past the tenth are ignored.
    x->count = argc < 0 ? 0 : argc > kMaxEntries ? kMaxEntries : argc;
    // Outlets are added from right to left. The reject outlet must come first to be rightmost, and
    // the loop then runs down so that argument 0 gets the leftmost.
    x->reject = outlet_new(x, nullptr);
    for (long k = x->count - 1; k >= 0; --k)
        x->entries[k] = Filter{outlet_new(x, nullptr), atom_getsym(&argv[k])};
    return x;
}

kivclass* make_messfilt_class()
{
    kivclass* c = class_new("messfilt", as_method(&messfilt_new), nullptr, sizeof(t_messfilt), nullptr, atomtype_gimme, 0);
    if (!c)
        return nullptr;
    add_method(c, &messfilt_bang, "bang");
    add_method(c, &messfilt_int, "int", atomtype_long);
    add_method(c, &messfilt_float, "float", atomtype_float);
    add_method(c, &messfilt_list, "list", atomtype_gimme);
    add_method(c, &messfilt_anything, "anything", atomtype_gimme);
    add_method(c, &messfilt_assist, "assist", atomtype_cant);
    return c;
}

}  // namespace

namespace kiv::objects {

void messfilt_initclass()
{
    box_class<make_messfilt_class>();
}

}  // namespace kiv::objects
