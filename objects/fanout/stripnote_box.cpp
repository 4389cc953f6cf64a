// The stripnote box: a pitch passes, after its velocity, only while the velocity is not 0.
#include <cmath>
#include <cstdio>

#include "boxes/box_common.h"
#include "common/method_cast.h"
#include "fanout/fanout_classes.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace {

// Lets a stored velocity decide whether pitches go through. Messages to the right inlet (in1, ft1)
// only store the velocity, while int and float in the left inlet trigger output, so a velocity has
// to arrive before the pitch it belongs to. The float variants convert to an integer first and
// then follow the same rule. Constructor and set-up function both reach the class through
// box_class.
struct t_stripnote {
    object ob;
    t_atom_long velocity;
    void* velocity_out;
    void* pitch_out;
};

kivclass* make_stripnote_class();

void stripnote_int(t_stripnote* x, t_atom_long pitch)
{
    if (x->velocity == 0)
        return;
    // Velocity leaves first, so a receiver already holds it when the pitch arrives.
    outlet_int(x->velocity_out, x->velocity);
    outlet_int(x->pitch_out, pitch);
}

void stripnote_float(t_stripnote* x, double pitch)
{
    // The atom does the conversion to an integer: 60.7 is passed on as pitch 60.
    atom a;
    atom_setfloat(&a, pitch);
    stripnote_int(x, atom_getlong(&a));
}

void stripnote_in1(t_stripnote* x, t_atom_long velocity)
{
    x->velocity = velocity;
}

void stripnote_ft1(t_stripnote* x, double velocity)
{
    // The converted value is what counts, so 0.5 is stored as 0 and blocks the pitches that
    // follow.
    atom a;
    atom_setfloat(&a, velocity);
    x->velocity = atom_getlong(&a);
}

void stripnote_assist(t_stripnote*, void*, long m, long a, char* s)
{
    const char* text = m == kiv::objects::kAssistInlet ? (a == 0 ? " Pitch (from notein Left Outlet)"
                                                                  : " Velocity (from notein Velocity Outlet)")
                                                       : (a == 0 ? " Pitch" : " Velocity if Note-on Message");
    std::snprintf(s, kiv::objects::kAssistSize, "%s", text);
}

kivclass* make_stripnote_class()
{
    kivclass* c = class_new("stripnote", as_method(&stripnote_new), nullptr, sizeof(t_stripnote), nullptr, 0);
    if (!c)
        return nullptr;
    add_method(c, &stripnote_int, "int", atomtype_long);
    add_method(c, &stripnote_float, "float", atomtype_float);
    add_method(c, &stripnote_in1, "in1", atomtype_long);
    add_method(c, &stripnote_ft1, "ft1", atomtype_float);
    add_method(c, &stripnote_assist, "assist", atomtype_cant);
    add_method(c, &stdinletinfo, "inletinfo", atomtype_cant);
    return c;
}

}  // namespace

extern "C" {

KIV_EXPORT void* stripnote_new(void)
{
    auto* x = static_cast<t_stripnote*>(object_alloc(kiv::objects::box_class<make_stripnote_class>()));
    if (!x)
        return nullptr;
    // Outlets are created from right to left: the velocity outlet comes first and ends up on the
    // right, which matches the indices in stripnote_assist.
    x->velocity_out = intout(x);
    x->pitch_out = intout(x);
    intin(x, 1);
    // Pitches are held back until a non-zero velocity has come in.
    x->velocity = 0;
    return x;
}

KIV_EXPORT void stripnote_initclass(void)
{
    kiv::objects::box_class<make_stripnote_class>();
}

}  // extern "C"
