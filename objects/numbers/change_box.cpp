// The change box: passes a number on only when it differs from the previous one, and reports
// transitions between zero and non-zero. Mode "+" outputs 1 for a rise, "-" -1 for a fall.
#include <cstdio>

#include "boxes/box_common.h"
#include "common/method_cast.h"
#include "expr/ex_node.h"
#include "numbers/number_classes.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace {

enum : char { MODE_PLAIN = 0, MODE_FALL = 1, MODE_RISE = 2 };

struct t_change {
    object ob;
    char mode;
    // Tells whether current is non-zero; it has to be updated together with current, or the next
    // transition would be reported wrongly.
    char nonzero;
    // Set by a float first argument; otherwise incoming floats are turned into integers before the
    // comparison.
    char is_float;
    atom current;
    void* right;   // 1 on a change from non-zero to 0
    void* middle;  // 1 on a change from 0 to non-zero
    void* left;    // the value, or the direction
};

bool is_number(const atom& a)
{
    return a.a_type == atomtype_long || a.a_type == atomtype_float;
}

bool nonzero(const atom& a)
{
    return a.a_type == atomtype_float ? a.a_w.w_float != 0.0 : a.a_w.w_long != 0;
}

// +1 when a is above b, -1 below, 0 when equal or unordered.
int direction(const atom& a, const atom& b)
{
    // Two integers are compared as integers because a double can't tell 2^53 from 2^53 + 1. Mixed
    // types are compared as doubles, so 3 and 3.0 are equal.
    if (a.a_type == atomtype_long && b.a_type == atomtype_long)
        return a.a_w.w_long > b.a_w.w_long ? 1 : a.a_w.w_long < b.a_w.w_long ? -1 : 0;
    const double fa = atom_getfloat(&a);
    const double fb = atom_getfloat(&b);
    return fa > fb ? 1 : fa < fb ? -1 : 0;
}

// Shared path of change_int and change_float. After a 5, a 0 in plain mode gives direction -1,
// sends 1 from the right outlet and then 0 from the left. An equal value stops at the first test,
// and so does a NaN, which compares as unordered.
void change_input(t_change* x, const atom& a)
{
    const int dir = direction(a, x->current);
    if (dir == 0)
        return;
    // The old state is saved and the new one stored before anything is sent, because an outlet
    // call can lead back into this box, and that nested input must be compared with the new value.
    const bool was_nonzero = x->nonzero;
    x->current = a;
    x->nonzero = nonzero(a);
    if (!x->nonzero && was_nonzero)
        outlet_int(x->right, 1);
    else if (x->nonzero && !was_nonzero)
        outlet_int(x->middle, 1);
    // The left outlet comes last, after the transition outlets, in right-to-left order. In the
    // rise and fall modes a move the other way sends nothing here but has already become the value
    // to compare with: 5, 3, 4 in rise mode gives 1 for the 4.
    if (x->mode == MODE_PLAIN) {
        if (a.a_type == atomtype_float)
            outlet_float(x->left, a.a_w.w_float);
        else
            outlet_int(x->left, a.a_w.w_long);
    } else if (x->mode == MODE_RISE && dir > 0) {
        outlet_int(x->left, 1);
    } else if (x->mode == MODE_FALL && dir < 0) {
        outlet_int(x->left, -1);
    }
}

void change_int(t_change* x, t_atom_long n)
{
    atom a;
    atom_setlong(&a, n);
    change_input(x, a);
}

// In an integer box, two floats that convert to the same integer count as no change.
void change_float(t_change* x, double f)
{
    atom a;
    if (x->is_float)
        atom_setfloat(&a, f);
    else
        atom_setlong(&a, kiv::expr::float_to_int(f));
    change_input(x, a);
}

// Changes the value to compare with and sends nothing, so a following input equal to it is not
// passed on. The null and type tests must come before direction, which reads the atom.
void change_set(t_change* x, symbol*, long argc, atom* argv)
{
    if (argc < 1 || !argv || !is_number(argv[0]) || direction(argv[0], x->current) == 0)
        return;
    x->current = argv[0];
    x->nonzero = nonzero(argv[0]);
}

// Symbols other than "+" and "-" give plain mode, so such a mode message switches back to passing
// numbers.
char mode_of(symbol* s)
{
    static symbol* const s_plus = gensym("+");
    static symbol* const s_minus = gensym("-");
    return s == s_plus ? MODE_RISE : s == s_minus ? MODE_FALL : MODE_PLAIN;
}

void change_mode(t_change* x, symbol* s)
{
    x->mode = mode_of(s);
}

void change_assist(t_change*, void*, long m, long a, char* s)
{
    static const char* const outlets[] = {" Number if it Changes", " 1 for Logical Transition from 0 to Non-Zero",
                                          " 1 for Logical Transition from Non-Zero to 0"};
    const char* text = m == kiv::objects::kAssistInlet ? " Repeated to Output if Number Changes"
                       : a >= 0 && a < 3               ? outlets[a]
                                                       : "";
    std::snprintf(s, kiv::objects::kAssistSize, "%s", text);
}

kivclass* make_change_class();

void* change_new(symbol*, long argc, atom* argv)
{
    auto* x = static_cast<t_change*>(object_alloc(kiv::objects::box_class<make_change_class>()));
    if (!x)
        return nullptr;
    x->right = outlet_new(x, "int");
    x->middle = outlet_new(x, "int");
    // Created without a type since it carries integers or floats, depending on the input.
    x->left = outlet_new(x, nullptr);
    // Without a number argument the box starts at integer 0, so a 0 as first input gives no
    // output.
    atom_setlong(&x->current, 0);
    // Index of the argument that may hold the mode: "change 5 +" reads it from argv[1], "change +"
    // from argv[0].
    long used = 0;
    if (argc > 0 && is_number(argv[0])) {
        x->current = argv[0];
        x->is_float = argv[0].a_type == atomtype_float;
        used = 1;
    }
    x->nonzero = nonzero(x->current);
    if (argc > used && argv[used].a_type == atomtype_symbol)
        x->mode = mode_of(argv[used].a_w.w_sym);
    return x;
}

kivclass* make_change_class()
{
    kivclass* c = class_new("change", as_method(&change_new), nullptr, sizeof(t_change), nullptr, atomtype_gimme, 0);
    if (!c)
        return nullptr;
    add_method(c, &change_int, "int", atomtype_long);
    add_method(c, &change_float, "float", atomtype_float);
    add_method(c, &change_set, "set", atomtype_gimme);
    add_method(c, &change_mode, "mode", atomtype_symbol_or_empty);
    add_method(c, &change_assist, "assist", atomtype_cant);
    return c;
}

}  // namespace

namespace kiv::objects {

void change_initclass()
{
    box_class<make_change_class>();
}

}  // namespace kiv::objects
