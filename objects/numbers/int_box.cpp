// The int box: stores an integer; bang outputs it, the right inlet sets it silently.
#include <cstdio>

#include "boxes/box_common.h"
#include "common/method_cast.h"
#include "expr/ex_node.h"
#include "numbers/number_classes.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace {

struct t_int {
    object ob;
    t_atom_long value;
    void* outlet;
};

// Sends the stored value and leaves it unchanged, so repeated bangs give the same number.
void int_bang(t_int* x)
{
    outlet_int(x->outlet, x->value);
}

void int_int(t_int* x, t_atom_long n)
{
    // The value is stored ahead of the output, so a message that loops back into the box during
    // the outlet call finds the new number.
    x->value = n;
    outlet_int(x->outlet, n);
}

// Converts the float and then follows the integer path, so it both stores and outputs.
void int_float(t_int* x, double f)
{
    int_int(x, kiv::expr::float_to_int(f));
}

void int_set(t_int* x, t_atom_long n)
{
    x->value = n;
}

// "send name [int]": the receivers of the name get the stored value (a float value is ignored).
void int_send(t_int* x, symbol*, long argc, atom* argv)
{
    // Without a target nothing happens at all: the stored value stays, even if the message holds a
    // new one.
    void* to = kiv::objects::send_target(&x->ob, argc, argv);
    if (!to)
        return;
    if (argc >= 2 && argv[1].a_type == atomtype_long)
        x->value = argv[1].a_w.w_long;
    // The integer is passed in a pointer-sized argument, the form in which object_method hands
    // arguments to a method. The box's own outlet stays silent.
    object_method(to, gensym("int"), reinterpret_cast<void*>(x->value));
}

}  // namespace

namespace kiv::objects {

// Help text shared by the int and float boxes, whose inlets have the same roles: inlet 0 sets and
// outputs, the other one sets silently. It sits outside the unnamed namespace so that the float
// box can link to it.
void number_assist(object*, void*, long m, long a, char* s)
{
    const char* text = m != kAssistInlet ? " Value"
                       : a == 0          ? " bang Outputs Value, int Sets and Outputs Value"
                                         : " Set Value Without Output";
    std::snprintf(s, kAssistSize, "%s", text);
}

}  // namespace kiv::objects

namespace {

kivclass* make_int_class();

void* int_new(t_atom_long n)
{
    auto* x = static_cast<t_int*>(object_alloc(kiv::objects::box_class<make_int_class>()));
    if (!x)
        return nullptr;
    x->value = n;
    x->outlet = outlet_new(x, "int");
    // Adds the right inlet, whose integers arrive as "in1" and go to int_set; renaming the message
    // here means renaming it in make_int_class.
    inlet4(x, x, "int", "in1");
    return x;
}

kivclass* make_int_class()
{
    kivclass* c = class_new("int", as_method(&int_new), nullptr, sizeof(t_int), nullptr, atomtype_long_or_zero, 0);
    if (!c)
        return nullptr;
    add_method(c, &int_bang, "bang");
    add_method(c, &int_int, "int", atomtype_long);
    add_method(c, &int_float, "float", atomtype_float);
    add_method(c, &int_set, "in1", atomtype_long);
    add_method(c, &int_set, "set", atomtype_long);
    add_method(c, &int_send, "send", atomtype_gimme);
    add_method(c, &kiv::objects::number_assist, "assist", atomtype_cant);
    add_method(c, &stdinletinfo, "inletinfo", atomtype_cant);
    return c;
}

}  // namespace

namespace kiv::objects {

void int_initclass()
{
    // The alias lets the box be made as "i" too and is skipped if the class could not be created.
    if (kivclass* c = box_class<make_int_class>())
        class_alias(c, gensym("i"));
}

}  // namespace kiv::objects
