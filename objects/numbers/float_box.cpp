// The float box: stores a float; bang outputs it, the right inlet sets it silently.
#include "boxes/box_common.h"
#include "common/method_cast.h"
#include "numbers/number_classes.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace {

struct t_float {
    object ob;
    void* outlet;
    double value;
};

void float_bang(t_float* x)
{
    outlet_float(x->outlet, x->value);
}

void float_float(t_float* x, double f)
{
    // Stored before it is sent, so a bang that comes back through the outlet during the call
    // already gets the new value.
    x->value = f;
    outlet_float(x->outlet, f);
}

// Converts straight to double, so 16777217 is kept exactly here, whereas the same integer given to
// float_send is stored as 16777216.
void float_int(t_float* x, t_atom_long n)
{
    float_float(x, static_cast<double>(n));
}

// Serves both the right inlet, as "in1", and the "set" message.
void float_set(t_float* x, double f)
{
    x->value = f;
}

// "send name [number]": the receivers of the name get the stored value; an integer value
// passes through single precision first.
void float_send(t_float* x, symbol*, long argc, atom* argv)
{
    // The target is resolved first; when there is none, the number in the message isn't stored
    // either.
    void* to = kiv::objects::send_target(&x->ob, argc, argv);
    if (!to)
        return;
    // A number in the message replaces the stored value and stays after the send. Without one, or
    // with a symbol in its place, the present value goes out.
    if (argc >= 2 && argv[1].a_type == atomtype_long)
        x->value = static_cast<double>(static_cast<float>(argv[1].a_w.w_long));
    else if (argc >= 2 && argv[1].a_type == atomtype_float)
        x->value = argv[1].a_w.w_float;
    atom a;
    atom_setfloat(&a, x->value);
    static symbol* const s_float = gensym("float");
    typedmess(to, s_float, 1, &a);
}

kivclass* make_float_class();

void* float_new(double f)
{
    auto* x = static_cast<t_float*>(object_alloc(kiv::objects::box_class<make_float_class>()));
    if (!x)
        return nullptr;
    x->value = f;
    x->outlet = outlet_new(x, "float");
    // Messages to this inlet arrive as "in1", which make_float_class ties to float_set.
    inlet4(x, x, "float", "in1");
    return x;
}

kivclass* make_float_class()
{
    kivclass* c =
        class_new("float", as_method(&float_new), nullptr, sizeof(t_float), nullptr, atomtype_float_or_zero, 0);
    if (!c)
        return nullptr;
    add_method(c, &float_bang, "bang");
    add_method(c, &float_int, "int", atomtype_long);
    add_method(c, &float_float, "float", atomtype_float);
    add_method(c, &float_set, "in1", atomtype_float);
    add_method(c, &float_send, "send", atomtype_gimme);
    add_method(c, &float_set, "set", atomtype_float);
    add_method(c, &kiv::objects::number_assist, "assist", atomtype_cant);
    add_method(c, &stdinletinfo, "inletinfo", atomtype_cant);
    return c;
}

}  // namespace

namespace kiv::objects {

// Gives code outside this unit a way to make a float box, as float_new is local to it.
void* real_new(double f)
{
    return float_new(f);
}

void float_initclass()
{
    // The short name "f" is added only when the class could be made.
    if (kivclass* c = box_class<make_float_class>())
        class_alias(c, gensym("f"));
}

}  // namespace kiv::objects
