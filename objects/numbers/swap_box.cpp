// The swap box: a number at the left sends it from the right outlet, then the stored right
// number from the left outlet. "fswap" treats the left number as a float.
#include <cstdio>

#include "boxes/box_common.h"
#include "common/method_cast.h"
#include "expr/ex_node.h"
#include "numbers/number_classes.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace {

// Holds a pair of numbers and sends them out in exchanged positions. Each side has a flag telling
// which Word member is in use: the object name decides the left side, the type of the first
// argument the right side, and both flags also pick the outlet types. A number at the left is
// stored and goes straight to swap_bang, while "in1" and "ft1" only store. The class is made on
// first request through box_class, and "fswap" is an alias of it.
union Word {
    t_atom_long i;
    double f;
};

struct t_swap {
    object ob;
    Word left;
    Word right;
    void* right_outlet;  // carries the left value
    void* left_outlet;   // carries the right value
    char float_left;
    char float_right;
};

void swap_bang(t_swap* x)
{
    // The right outlet fires before the left one, so the left outlet's receivers act last, when
    // the other value has already arrived.
    if (x->float_left)
        outlet_float(x->right_outlet, x->left.f);
    else
        outlet_int(x->right_outlet, x->left.i);
    if (x->float_right)
        outlet_float(x->left_outlet, x->right.f);
    else
        outlet_int(x->left_outlet, x->right.i);
}

void swap_int(t_swap* x, t_atom_long n)
{
    if (x->float_left)
        x->left.f = static_cast<double>(n);
    else
        x->left.i = n;
    swap_bang(x);
}

void swap_float(t_swap* x, double f)
{
    if (x->float_left)
        x->left.f = f;
    else
        x->left.i = kiv::expr::float_to_int(f);
    swap_bang(x);
}

// "in1" and "ft1" both store the right value in its own type, whichever of them is sent.
void swap_in1(t_swap* x, t_atom_long n)
{
    if (x->float_right)
        x->right.f = static_cast<double>(n);
    else
        x->right.i = n;
}

void swap_ft1(t_swap* x, double f)
{
    if (x->float_right)
        x->right.f = f;
    else
        x->right.i = kiv::expr::float_to_int(f);
}

void swap_assist(t_swap*, void*, long m, long a, char* s)
{
    const char* text = m == kiv::objects::kAssistInlet ? (a == 0 ? " Sets Value for Right Outlet, Causes Output"
                                                                 : " Sets Value for Left Outlet")
                                                       : (a == 0 ? " Value From Right Inlet" : " Value From Left Inlet");
    std::snprintf(s, kiv::objects::kAssistSize, "%s", text);
}

// Declared early because swap_new names it as a template argument, while its body in turn needs
// the address of swap_new.
kivclass* make_swap_class();

void* swap_new(symbol* s, long argc, atom* argv)
{
    auto* x = static_cast<t_swap*>(object_alloc(kiv::objects::box_class<make_swap_class>()));
    if (!x)
        return nullptr;
    static symbol* const s_fswap = gensym("fswap");
    // Both names reach this constructor, so the symbol is the sole sign of a float left side.
    x->float_left = s == s_fswap;
    if (argc > 1)
        warn("swap: too many arguments");
    // Zero bits also read as 0.0, so this serves either member.
    x->left.i = 0;
    x->right.i = 0;
    // "swap 2.5" makes the right side a float holding 2.5; "swap 5" keeps an integer 5. An
    // argument of another type leaves 0.
    if (argc > 0 && argv[0].a_type == atomtype_float) {
        x->float_right = 1;
        x->right.f = argv[0].a_w.w_float;
    } else if (argc > 0 && argv[0].a_type == atomtype_long) {
        x->right.i = argv[0].a_w.w_long;
    }
    // Outlets are made from right to left, so the first one made is the rightmost.
    x->right_outlet = outlet_new(x, x->float_left ? "float" : "int");
    if (x->float_right)
        inlet4(x, x, "float", "ft1");
    else
        inlet4(x, x, "int", "in1");
    x->left_outlet = outlet_new(x, x->float_right ? "float" : "int");
    return x;
}

kivclass* make_swap_class()
{
    kivclass* c = class_new("swap", as_method(&swap_new), nullptr, sizeof(t_swap), nullptr, atomtype_gimme, 0);
    if (!c)
        return nullptr;
    add_method(c, &swap_bang, "bang");
    add_method(c, &swap_int, "int", atomtype_long);
    add_method(c, &swap_float, "float", atomtype_float);
    add_method(c, &swap_in1, "in1", atomtype_long);
    add_method(c, &swap_ft1, "ft1", atomtype_float);
    add_method(c, &swap_assist, "assist", atomtype_cant);
    add_method(c, &stdinletinfo, "inletinfo", atomtype_cant);
    return c;
}

}  // namespace

namespace kiv::objects {

void* swap_create(symbol* s, long argc, atom* argv)
{
    return swap_new(s, argc, argv);
}

void swap_initclass()
{
    if (kivclass* c = box_class<make_swap_class>())
        class_alias(c, gensym("fswap"));
}

}  // namespace kiv::objects
