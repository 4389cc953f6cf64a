// The bangbang box: any message becomes a bang from every outlet, rightmost first.
#include <algorithm>
#include <cstdio>

#include "boxes/box_common.h"
#include "common/method_cast.h"
#include "flow/flow_classes.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace {

// Reduces incoming messages to bangs on a fixed number of outlets. The handlers for numbers, lists
// and other messages drop their arguments and call bangbang_bang, which runs through the outlet
// array in the order the constructor filled it. The limit sizes that array inside the object, so
// count must not exceed it.
constexpr long kMaxBangs = 40;

struct t_bangbang {
    object ob;
    long count;
    // Index 0 is the rightmost outlet.
    void* outlets[kMaxBangs];
};

kivclass* make_bangbang_class();

void bangbang_bang(t_bangbang* x)
{
    for (long i = 0; i < x->count; ++i)
        outlet_bang(x->outlets[i]);
}

// The value is ignored, so 0 triggers the outlets just like other numbers.
void bangbang_int(t_bangbang* x, t_atom_long)
{
    bangbang_bang(x);
}

void bangbang_float(t_bangbang* x, double)
{
    bangbang_bang(x);
}

void bangbang_anything(t_bangbang* x, symbol*, long, atom*)
{
    bangbang_bang(x);
}

void bangbang_assist(t_bangbang* x, void*, long m, long a, char* s)
{
    // Here a counts from the left, opposite to the outlets array: with 3 outlets, a = 2 is
    // outlets[0] and fires first. A single outlet matches the test for the first bang and gets
    // that text.
    const char* text = "bang Output After Right Outlet";
    if (m == kiv::objects::kAssistInlet)
        text = "Any Message, Repeated as One or More bangs";
    else if (a == x->count - 1)
        text = "First bang Output";
    else if (a == 0)
        text = "Last bang Output";
    std::snprintf(s, kiv::objects::kAssistSize, "%s", text);
}

void* bangbang_new(t_atom_long n)
{
    auto* x = static_cast<t_bangbang*>(object_alloc(kiv::objects::box_class<make_bangbang_class>()));
    if (!x)
        return nullptr;
    // 0 and negative arguments give 2 outlets, 1 gives one, and 100 is cut to 40. The minimum is
    // taken before narrowing to long.
    x->count = n <= 0 ? 2 : static_cast<long>(std::min<t_atom_long>(n, kMaxBangs));
    // The first outlet created is the rightmost, so filling and firing in ascending order gives
    // output from right to left.
    for (long i = 0; i < x->count; ++i)
        x->outlets[i] = outlet_new(x, "bang");
    return x;
}

kivclass* make_bangbang_class()
{
    kivclass* c = class_new("bangbang", as_method(&bangbang_new), nullptr, sizeof(t_bangbang), nullptr,
                            atomtype_long_or_zero, 0);
    if (!c)
        return nullptr;
    add_method(c, &bangbang_bang, "bang");
    add_method(c, &bangbang_int, "int", atomtype_long);
    add_method(c, &bangbang_float, "float", atomtype_float);
    add_method(c, &bangbang_anything, "list", atomtype_gimme);
    add_method(c, &bangbang_anything, "anything", atomtype_gimme);
    add_method(c, &bangbang_assist, "assist", atomtype_cant);
    return c;
}

}  // namespace

namespace kiv::objects {

void bangbang_initclass()
{
    // "b" becomes a second name for the box, provided the class could be made.
    if (kivclass* c = box_class<make_bangbang_class>())
        class_alias(c, gensym("b"));
}

}  // namespace kiv::objects
