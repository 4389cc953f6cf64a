// The accum box: a running value that the middle inlet adds to and the right inlet
// multiplies; integer mode outputs it rounded to the nearest integer, halves away from zero.
#include <cstdio>

#include "boxes/box_common.h"
#include "common/method_cast.h"
#include "expr/ex_node.h"
#include "numbers/number_classes.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace {

struct t_accum {
    object ob;
    void* outlet;
    // Kept as a double in integer mode too, so fractions survive between operations: 5 times 0.5
    // is 2.5, adding 1 makes 3.5, and a bang then outputs 4.
    double value;
    char is_float;
};

void accum_bang(t_accum* x)
{
    // Half is added away from zero before the conversion, so 2.5 goes in as 3.0 and -2.5 as -3.0.
    // The stored value itself is not rounded.
    if (x->is_float)
        outlet_float(x->outlet, x->value);
    else
        outlet_int(x->outlet, kiv::expr::float_to_int(x->value >= 0.0 ? x->value + 0.5 : x->value - 0.5));
}

void accum_float(t_accum* x, double f)
{
    x->value = f;
    accum_bang(x);
}

// Goes through a double, which holds integers exactly up to 2^53; larger ones may be rounded.
void accum_int(t_accum* x, t_atom_long n)
{
    accum_float(x, static_cast<double>(n));
}

// Replaces the value without output. In integer mode the argument is read as an integer, so a
// fraction is not stored, and an empty message changes nothing.
void accum_set(t_accum* x, symbol*, long argc, atom* argv)
{
    if (argc < 1 || !argv)
        return;
    x->value = x->is_float ? atom_getfloat(argv) : static_cast<double>(atom_getlong(argv));
}

// Adds without output; the sum shows at the next bang. This is the middle inlet of an integer box,
// accum_ft1 that of a float box.
void accum_in1(t_accum* x, t_atom_long n)
{
    x->value += static_cast<double>(n);
}

void accum_ft1(t_accum* x, double f)
{
    x->value += f;
}

// Takes a float in both modes, so an integer box can be scaled by 0.5.
void accum_in2(t_accum* x, double f)
{
    x->value *= f;
}

void accum_assist(t_accum*, void*, long m, long a, char* s)
{
    static const char* const inlets[] = {" int Sets and Outputs Value, bang Outputs Value",
                                         " Add Input to Current Value", " Multiplies Current Value by Input"};
    // The index is checked before it picks from the table; an inlet outside 0 to 2 gets an empty
    // text.
    const char* text = m != kiv::objects::kAssistInlet ? " Accumulator Output" : a >= 0 && a < 3 ? inlets[a] : "";
    std::snprintf(s, kiv::objects::kAssistSize, "%s", text);
}

kivclass* make_accum_class();

void* accum_new(symbol*, long argc, atom* argv)
{
    const bool has_arg = argc > 0 && argv;
    // Checked before the allocation, so a refused argument leaves no half-made object to free.
    if (has_arg && argv[0].a_type != atomtype_long && argv[0].a_type != atomtype_float) {
        error("accum: bad input arg");
        return nullptr;
    }
    auto* x = static_cast<t_accum*>(object_alloc(kiv::objects::box_class<make_accum_class>()));
    if (!x)
        return nullptr;
    x->is_float = has_arg && argv[0].a_type == atomtype_float;
    x->value = has_arg ? atom_getfloat(argv) : 0.0;
    x->outlet = outlet_new(x, x->is_float ? "float" : "int");
    // Inlets are added from right to left, so the multiplying inlet comes before the adding one.
    // The message names must match those registered in make_accum_class.
    inlet4(x, x, "float", "in2");
    if (x->is_float)
        inlet4(x, x, "float", "ft1");
    else
        inlet4(x, x, "int", "in1");
    return x;
}

kivclass* make_accum_class()
{
    kivclass* c = class_new("accum", as_method(&accum_new), nullptr, sizeof(t_accum), nullptr, atomtype_gimme, 0);
    if (!c)
        return nullptr;
    add_method(c, &accum_bang, "bang");
    add_method(c, &accum_set, "set", atomtype_gimme);
    add_method(c, &accum_float, "float", atomtype_float);
    add_method(c, &accum_int, "int", atomtype_long);
    add_method(c, &accum_in1, "in1", atomtype_long);
    add_method(c, &accum_ft1, "ft1", atomtype_float);
    add_method(c, &accum_in2, "in2", atomtype_float);
    add_method(c, &accum_assist, "assist", atomtype_cant);
    add_method(c, &stdinletinfo, "inletinfo", atomtype_cant);
    return c;
}

}  // namespace

namespace kiv::objects {

void accum_initclass()
{
    box_class<make_accum_class>();
}

}  // namespace kiv::objects
