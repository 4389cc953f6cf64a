// The gate box: its right inlet is wired straight to the open outlet (or to nothing), so a
// message entering it leaves that outlet without passing through a method.
#include <algorithm>
#include <cstdio>

#include "boxes/box_common.h"
#include "common/connection_dict.h"
#include "common/method_cast.h"
#include "flow/flow_classes.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace {

// Keeps the right inlet connected to one outlet or to none, and moves that connection as numbers,
// steps, routing entries or dictionaries arrive. Every change goes through open_outlet, which sets
// state and the wiring together, so that bang, assist and the written connections match the real
// path. State counts outlets from 1 with 0 for closed, while routing entries count from 0 with -1
// for closed. Routing entries change the gate without the notification that numbers and steps
// send.
constexpr long kMaxOutlets = 100;

struct t_gate {
    object ob;
    void* outlets[kMaxOutlets];
    long count;
    void* right;
    long state;
};

kivclass* make_gate_class();

// Opens outlet n (1 to the count), or closes the gate for 0.
void open_outlet(t_gate* x, long n)
{
    x->state = n;
    // State n stands for outlets[n - 1]; with a null target, messages entering the right inlet go
    // nowhere.
    inlet_to(x->right, n ? x->outlets[n - 1] : nullptr);
}

long clamp_open(t_gate* x, t_atom_long n)
{
    // With 3 outlets, -5 gives 1 and 7 gives 3.
    return n < 0 ? 1 : static_cast<long>(std::min<t_atom_long>(n, x->count));
}

void notify_changed(t_gate* x)
{
    object_notify(x, gensym("connectionschanged"), nullptr);
}

void gate_int(t_gate* x, t_atom_long n)
{
    open_outlet(x, n == 0 ? 0 : clamp_open(x, n));
    notify_changed(x);
}

void gate_bang(t_gate* x)
{
    // The state leaves by the first outlet whichever outlet is open; a closed gate sends 0.
    outlet_int(x->outlets[0], x->state);
}

void gate_next(t_gate* x)
{
    // Wraps to 1, never to closed: with 3 outlets the states run 0, 1, 2, 3, 1.
    open_outlet(x, x->state >= x->count ? 1 : x->state + 1);
    notify_changed(x);
}

// A routing entry (in, out, gain): out -1 or gain 0 closes, else outlet out+1 opens.
void route_to(t_gate* x, t_atom_long in, t_atom_long out, double gain)
{
    // Tested before the closing cases, so an outlet past the last changes nothing even with gain
    // 0. With 3 outlets, out 2 opens the third and out 3 is ignored, not clamped.
    if (in != 0 || out >= x->count)
        return;
    if (gain == 0.0 || out == -1)
        open_outlet(x, 0);
    else
        open_outlet(x, clamp_open(x, out + 1));
}

void gate_set(t_gate* x, symbol*, long ac, atom* av)
{
    if (ac == 3)
        route_to(x, atom_getlong(av), atom_getlong(av + 1), atom_getfloat(av + 2));
}

void gate_getconnections(t_gate* x, t_dictionary* d)
{
    // A closed gate writes outlet 0 - 1 = -1, which route_to reads back as closed.
    kiv::objects::connections_write(d, 1, x->count, x->state != 0, 0, x->state - 1);
}

void gate_setdictionary(t_gate* x, t_dictionary* d)
{
    t_atom_long in = 0;
    t_atom_long out = 0;
    double gain = 1.0;
    switch (kiv::objects::connections_read(d, &in, &out, &gain)) {
    case kiv::objects::ConnectionRead::none: open_outlet(x, 0); break;
    case kiv::objects::ConnectionRead::entry: route_to(x, in, out, gain); break;
    default: break;
    }
}

void gate_assist(t_gate* x, void*, long m, long a, char* s)
{
    if (m == kiv::objects::kAssistInlet)
        std::snprintf(s, kiv::objects::kAssistSize, "%s",
                      a == 0 ? " 0 Closes gate, Non-zero Opens Gate Outlet" : " Incoming Gated Messages");
    else
        std::snprintf(s, kiv::objects::kAssistSize, "Gate Output %ld (Currently %s)", a + 1,
                      x->state == a + 1 ? "Open" : "Closed");
}

void gate_inletinfo(t_gate*, void*, t_atom_long a, char* t)
{
    if (a == 0)
        *t = 1;
}

void* gate_new(t_atom_long count, t_atom_long open)
{
    auto* x = static_cast<t_gate*>(object_alloc(kiv::objects::box_class<make_gate_class>()));
    if (!x)
        return nullptr;
    x->count = count < 2 ? 1 : static_cast<long>(std::min<t_atom_long>(count, kMaxOutlets));
    for (long i = x->count - 1; i >= 0; --i)
        x->outlets[i] = outlet_new(x, nullptr);
    x->right = inlet_new(x, nullptr);
    // Needs the right inlet made just above. A negative start leaves the gate closed, whereas a
    // negative number sent later opens outlet 1.
    open_outlet(x, open >= 1 ? static_cast<long>(std::min<t_atom_long>(open, x->count)) : 0);
    notify_changed(x);
    return x;
}

kivclass* make_gate_class()
{
    kivclass* c = class_new("gate", as_method(&gate_new), nullptr, sizeof(t_gate), nullptr, atomtype_long_or_zero,
                            atomtype_long_or_zero, 0);
    if (!c)
        return nullptr;
    add_method(c, &gate_int, "int", atomtype_long);
    add_method(c, &stdfloat, "float", atomtype_float);
    add_method(c, &gate_bang, "bang");
    add_method(c, &gate_next, "next");
    add_method(c, &gate_set, "set", atomtype_gimme);
    add_method(c, &gate_assist, "assist", atomtype_cant);
    add_method(c, &gate_inletinfo, "inletinfo", atomtype_cant);
    add_method(c, &gate_getconnections, "getconnections", atomtype_cant);
    add_method(c, &gate_setdictionary, "setdictionary", atomtype_cant);
    c->flags |= CLASS_FLAG_VALUE_OBJECT;
    return c;
}

}  // namespace

namespace kiv::objects {

void gate_initclass()
{
    box_class<make_gate_class>();
}

}  // namespace kiv::objects
