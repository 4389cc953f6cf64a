// The error box: while switched on it is an error subscriber and outputs every console
// error as "error" followed by the source's name with a colon and the words of the line.
#include <algorithm>
#include <climits>
#include <cstdio>

#include "boxes/box_common.h"
#include "common/method_cast.h"
#include "console/console_classes.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace {

struct t_error {
    object ob;
    void* outlet;
    t_atom_long active;
};

// Acts only on a change, so the active field mirrors the subscription: two 1s in a row subscribe
// once, and freeing a box that is off unsubscribes nothing.
void error_switch(t_error* x, t_atom_long on)
{
    if (on && !x->active)
        error_subscribe(&x->ob);
    else if (!on && x->active)
        error_unsubscribe(&x->ob);
    x->active = on ? 1 : 0;
}

void error_int(t_error* x, t_atom_long n)
{
    error_switch(x, n);
}

void error_float(t_error* x, double f)
{
    // So 0.9 and -0.5 switch off, 1.0 and -2.5 switch on. Comparing avoids a cast, which is
    // undefined for doubles beyond the integer range; NaN counts as off.
    error_switch(x, f >= 1.0 || f <= -1.0);  // truncated toward zero
}

void error_error(t_error* x, symbol* s, long argc, atom* argv)
{
    // The outlet takes a short count. Without the limit 40000 atoms would wrap to a negative
    // number; with it the first 32767 go out.
    outlet_anything(x->outlet, s, static_cast<short>(std::min<long>(argc, SHRT_MAX)), argv);
}

void error_assist(t_error*, void*, long m, long, char* s)
{
    std::snprintf(s, kiv::objects::kAssistSize, "%s",
                  m == kiv::objects::kAssistInlet ? " 1 Turns Error Listening On, 0 Turns It Off"
                                                  : " Error Message Output");
}

// Declared early because error_new() names it as a template argument.
kivclass* make_error_class();

void* error_new(t_atom_long on)
{
    auto* x = static_cast<t_error*>(object_alloc(kiv::objects::box_class<make_error_class>()));
    if (!x)
        return nullptr;
    x->outlet = outlet_new(x, nullptr);
    // Must be 0 before the switch, which compares against it.
    x->active = 0;
    error_switch(x, on);
    return x;
}

void error_free(t_error* x)
{
    // Unsubscribes first, so that no error is sent to a freed box.
    error_switch(x, 0);
}

kivclass* make_error_class()
{
    kivclass* c = class_new("error", as_method(&error_new), as_method(&error_free), sizeof(t_error), nullptr,
                            atomtype_long_or_zero, 0);
    if (!c)
        return nullptr;
    add_method(c, &error_int, "int", atomtype_long);
    add_method(c, &error_float, "float", atomtype_float);
    add_method(c, &error_error, "error", atomtype_gimme);
    add_method(c, &error_assist, "assist", atomtype_cant);
    return c;
}

}  // namespace

namespace kiv::console {

void error_initclass()
{
    kiv::objects::box_class<make_error_class>();
}

}  // namespace kiv::console
