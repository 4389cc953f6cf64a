// The switch box: the open data inlet is wired straight to the outlet, the others to nothing,
// so a passing message costs the box no work. The left inlet chooses the input.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "boxes/box_common.h"
#include "common/connection_dict.h"
#include "common/method_attr.h"
#include "common/method_cast.h"
#include "fanout/fanout_classes.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace {

// Selects one of several data inlets by rewiring instead of copying messages. Integers, "next",
// "set" and a restored dictionary all end in open_input, which moves the connection to the outlet
// and records the choice in open. That field and the actual wiring have to agree, so a change of
// input must go through open_input. Inputs count from 1 in open but from 0 in the inlet vector and
// in routing entries, hence the additions and subtractions of 1.
constexpr long kMaxInputs = 100;

struct t_switch {
    object ob;
    std::vector<void*>* inlets;  // input 1 first
    long open;                   // 0: all closed
    // Set once by the constructor, from 2 to kMaxInputs, and equal to the size of inlets; the
    // clamping of input numbers relies on it.
    long count;
    void* outlet;
};

kivclass* make_switch_class();

// k must already lie in 0..count, because it indexes the vector unchecked; callers clamp it first.
void open_input(t_switch* x, long k)
{
    if (k == x->open)
        return;
    // The old inlet is detached before the new one is attached, so two inputs do not feed the
    // outlet at once.
    if (x->open)
        inlet_to((*x->inlets)[x->open - 1], nullptr);
    if (k)
        inlet_to((*x->inlets)[k - 1], x->outlet);
    x->open = k;
}

void notify_changed(t_switch* x)
{
    static symbol* const s_changed = gensym("connectionschanged");
    object_notify(x, s_changed, nullptr);
}

// Bounds k from above only; callers pass a value that is not negative. The comparison is made in
// t_atom_long, before the value is narrowed to long.
long clamp_input(t_switch* x, t_atom_long k)
{
    return static_cast<long>(std::min<t_atom_long>(k, x->count));
}

// The sign is ignored. With 4 inputs, -3 opens input 3, both 9 and -9 open input 4, and 0 closes
// the switch.
void switch_int(t_switch* x, t_atom_long n)
{
    // |n| without the overflow of the most negative value.
    open_input(x, clamp_input(x, n < 0 ? (n < -x->count ? x->count : -n) : n));
    // Sent even if the selection stayed the same, since open_input does not report whether it
    // changed anything.
    notify_changed(x);
}

// The number of the open input, 0 if closed, leaves by the same outlet as the switched data.
void switch_bang(t_switch* x)
{
    outlet_int(x->outlet, x->open);
}

void switch_next(t_switch* x)
{
    // Wraps to 1 rather than 0, so "next" does not close the switch: with 3 inputs it goes from 0
    // to 1, 2, 3 and back to 1.
    open_input(x, x->open + 1 > x->count ? 1 : x->open + 1);
    notify_changed(x);
}

// A routing entry: input i (from 0) to output 0 opens input i + 1, or closes for gain 0.
void route(t_switch* x, t_atom_long in, t_atom_long out, bool closes)
{
    // An entry for another output or for an input past the last is ignored, not clamped, and the
    // current selection stays. Returning here also keeps in + 1 below from overflowing.
    if (out != 0 || in >= x->count)
        return;
    if (closes) {
        open_input(x, 0);
        return;
    }
    // With 4 inputs, in = 2 opens input 3, in = -1 gives k = 0 and closes, and in = -3 gives k =
    // -2 and opens input 2.
    const t_atom_long k = in + 1;
    open_input(x, clamp_input(x, k < 0 ? (k < -x->count ? x->count : -k) : k));
}

// An index of "set": a number, or a symbol's leading decimal number; a symbol without one
// reads 0 quietly (the routing message is no user-typed number to warn about).
t_atom_long index_of(const atom* a)
{
    // The number strtoll returns is dropped; only end matters, as it shows whether digits were
    // found. The value itself comes from atom_getlong.
    if (a->a_type == atomtype_symbol) {
        const char* name = a->a_w.w_sym ? a->a_w.w_sym->name : "";
        char* end = nullptr;
        std::strtoll(name, &end, 10);
        if (end == name)
            return 0;
    }
    return atom_getlong(a);
}

void switch_set(t_switch* x, symbol*, long ac, atom* av)
{
    if (ac < 3)
        return;
    // Only a numeric third atom can close: without the type test, a symbol that reads as 0 would
    // count as a gain of 0.
    const bool number = av[2].a_type == atomtype_long || av[2].a_type == atomtype_float;
    route(x, index_of(av), index_of(av + 1), number && atom_getfloat(av + 2) == 0.0);
}

void switch_getconnections(t_switch* x, t_dictionary* d)
{
    // The open input is written counting from 0. While the switch is closed that index is -1, and
    // the flag before it is false.
    kiv::objects::connections_write(d, x->count, 1, x->open != 0, x->open - 1, 0);
}

void switch_setdictionary(t_switch* x, t_dictionary* d)
{
    t_atom_long in = 0;
    t_atom_long out = 0;
    double gain = 1.0;
    // Results other than none and entry leave the selection alone. Unlike switch_int, restoring
    // sends no change notification.
    switch (kiv::objects::connections_read(d, &in, &out, &gain)) {
    case kiv::objects::ConnectionRead::none: open_input(x, 0); break;
    case kiv::objects::ConnectionRead::entry: route(x, in, out, gain == 0.0); break;
    default: break;
    }
}

void switch_assist(t_switch* x, void*, long m, long a, char* s)
{
    if (m != kiv::objects::kAssistInlet)
        std::snprintf(s, kiv::objects::kAssistSize, "Output if Open Input Receives Anything");
    else if (a == 0)
        std::snprintf(s, kiv::objects::kAssistSize, "0 Turns switch Off, Non-zero Selects Input");
    else
        std::snprintf(s, kiv::objects::kAssistSize, "Switch Input %ld (Currently %s)", a,
                      a == x->open ? "Open" : "Closed");
}

// The left inlet is cold, the data inlets hot.
void switch_inletinfo(t_switch*, void*, t_atom_long a, char* t)
{
    // For data inlets *t is not written, so the value the caller put there stands.
    if (a == 0)
        *t = 1;
}

void switch_free(t_switch* x)
{
    delete x->inlets;
}

void* switch_new(t_atom_long count, t_atom_long initial)
{
    auto* x = static_cast<t_switch*>(object_alloc(kiv::objects::box_class<make_switch_class>()));
    if (!x)
        return nullptr;
    // 0, 1 and negative counts give 2 inputs, and 250 gives 100.
    x->count = count < 3 ? 2 : static_cast<long>(std::min<t_atom_long>(count, kMaxInputs));
    x->inlets = new std::vector<void*>(static_cast<std::size_t>(x->count));
    // Creation runs from right to left, so index 0 becomes the leftmost data inlet. The inlets
    // start without a target.
    for (long i = x->count; i-- > 0;)
        (*x->inlets)[i] = c_inlet_new(x, nullptr, nullptr, nullptr);
    // open and outlet must be set before open_input runs: it compares with the first and connects
    // to the second.
    x->open = 0;
    x->outlet = outlet_new(x, nullptr);
    const long k = static_cast<long>(std::clamp<t_atom_long>(initial, 0, x->count));
    open_input(x, k);
    if (k)
        notify_changed(x);
    return x;
}

kivclass* make_switch_class()
{
    kivclass* c = class_new("switch", as_method(&switch_new), as_method(&switch_free), sizeof(t_switch), nullptr,
                            atomtype_long_or_zero, atomtype_long_or_zero, 0);
    if (!c)
        return nullptr;
    add_method(c, &switch_int, "int", atomtype_long);
    add_method(c, &stdfloat, "float", atomtype_float);
    add_method(c, &switch_bang, "bang");
    add_method(c, &switch_next, "next");
    add_method(c, &switch_set, "set", atomtype_gimme);
    add_method(c, &switch_assist, "assist", atomtype_cant);
    add_method(c, &switch_inletinfo, "inletinfo", atomtype_cant);
    add_method(c, &switch_getconnections, "getconnections", atomtype_cant);
    add_method(c, &switch_setdictionary, "setdictionary", atomtype_cant);
    kiv::objects::add_method_attr(c, "set", "undocumented", "long", "1");
    c->flags |= CLASS_FLAG_VALUE_OBJECT;
    return c;
}

}  // namespace

extern "C" {

KIV_EXPORT void switch_initclass(void)
{
    kiv::objects::box_class<make_switch_class>();
}

}  // extern "C"
