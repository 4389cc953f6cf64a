// The abs box: the absolute value, as an integer, or as a float when made with a float.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "boxes/box_common.h"
#include "common/method_cast.h"
#include "expr/ex_node.h"
#include "numbers/number_classes.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace {

enum : char { MODE_INT = 1, MODE_FLOAT = 2 };

struct t_abs {
    object ob;
    char mode;
    void* outlet;
};

// |n| in two's complement: the most negative integer stays as it is.
t_atom_long magnitude(t_atom_long n)
{
    // Negating in unsigned arithmetic avoids signed overflow, which is undefined for the most
    // negative integer. For -5, 0 minus 2^64 - 5 wraps around to 5.
    return n < 0 ? static_cast<t_atom_long>(std::uint64_t{0} - static_cast<std::uint64_t>(n)) : n;
}

void abs_int(t_abs* x, t_atom_long n)
{
    if (x->mode == MODE_FLOAT)
        outlet_float(x->outlet, static_cast<double>(static_cast<float>(magnitude(n))));
    else
        outlet_int(x->outlet, magnitude(n));
}

void abs_float(t_abs* x, double f)
{
    if (x->mode == MODE_FLOAT)
        outlet_float(x->outlet, std::fabs(f));
    else
        outlet_int(x->outlet, magnitude(kiv::expr::float_to_int(f)));
}

void abs_assist(t_abs*, void*, long m, long a, char* s)
{
    // For an index other than 0 the caller's text buffer is left as it was.
    if (a != 0)
        return;
    std::snprintf(s, kiv::objects::kAssistSize, "%s",
                  m == kiv::objects::kAssistInlet ? " Input for Absolute Value" : " Absolute Value of Input");
}

// Declared early because abs_new names it as a template argument while its body in turn refers to
// abs_new.
kivclass* make_abs_class();

void* abs_new(symbol*, long argc, atom* argv)
{
    auto* x = static_cast<t_abs*>(object_alloc(kiv::objects::box_class<make_abs_class>()));
    if (!x)
        return nullptr;
    // Just the type of the argument counts, its value is not used: "abs 0." makes a float box,
    // "abs 7" or no argument an integer box.
    x->mode = argc > 0 && argv[0].a_type == atomtype_float ? MODE_FLOAT : MODE_INT;
    x->outlet = outlet_new(x, x->mode == MODE_FLOAT ? "float" : "int");
    return x;
}

kivclass* make_abs_class()
{
    kivclass* c = class_new("abs", as_method(&abs_new), nullptr, sizeof(t_abs), nullptr, atomtype_gimme, 0);
    if (!c)
        return nullptr;
    add_method(c, &abs_int, "int", atomtype_long);
    add_method(c, &abs_float, "float", atomtype_float);
    add_method(c, &abs_assist, "assist", atomtype_cant);
    return c;
}

}  // namespace

namespace kiv::objects {

void abs_initclass()
{
    box_class<make_abs_class>();
}

}  // namespace kiv::objects
