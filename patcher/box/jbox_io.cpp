// A box's ports: the object's proxy inlets and outlets as the box counts and places them.
#include <cmath>
#include <limits>

#include "box/jbox_internal.h"
#include "kiv/class.h"
#include "kiv/inlet.h"
#include "kiv/jpatchline.h"
#include "kiv/linklist.h"
#include "kiv/outlet.h"
#include "kiv/sched.h"
#include "kiv/symbol.h"
#include "messages/inlet_internal.h"
#include "objects/obex_container.h"

namespace kiv::patcher {
namespace {

using kiv::objects::inlet_shape;
using kiv::objects::is_obex_container;

// Limits x to the range of short before the cast, which would be undefined for a value outside it:
// 40000 becomes 32767.
short clamp_short(double x)
{
    // Written as a negated comparison so that NaN, for which every comparison is false, also ends
    // here.
    if (!(x > std::numeric_limits<short>::min()))
        return std::numeric_limits<short>::min();
    if (x > std::numeric_limits<short>::max())
        return std::numeric_limits<short>::max();
    return static_cast<short>(x);
}

// True unless the class sets no_leftmost_inlet; an object without a class counts as true.
bool first_inlet_is_object(object* o)
{
    kivclass* c = object_class(o);
    return !(c && c->no_leftmost_inlet);
}

// Renumbers the cords of the patcher that start or end at the box.
void renumber_cords(t_jbox* b)
{
    t_jpatcher* p = patcher_of(b);
    if (!p || !p->lines)
        return;
    for (t_atom_long i = 0, n = linklist_getsize(p->lines); i < n; ++i) {
        auto cord = static_cast<t_jpatchline*>(linklist_getindex(p->lines, i));
        if (!cord)
            continue;
        if (cord->box2 == b)
            jpatchline_updateinletnum(cord, 1);
        // Not an else: a cord from the box to itself needs both ends renumbered.
        if (cord->box1 == b)
            jpatchline_updateoutletnum(cord, 1);
    }
}

}  // namespace

std::vector<void*> proxy_inlets(void* o)
{
    std::vector<void*> out;
    if (!o || object_isnogood(o))
        return out;
    auto in = static_cast<inlet_shape*>(static_cast<object*>(o)->inlets);
    // The inlets field can also hold a container that is not an inlet; walking it as a list would
    // misread it, so the object counts as having no proxies.
    if (in && is_obex_container(in))
        return out;
    for (; in; in = static_cast<inlet_shape*>(in->next))
        out.push_back(in);
    return out;
}

}  // namespace kiv::patcher

extern "C" {

void jbox_setinlet(t_jbox* b, object* o)
{
    if (!b)
        return;
    // Cleared before "imbed" is called, so the flag is 0 unless that method changes it. An object
    // with "imbed" takes over the setup, and jbox_io is not called here.
    b->b_drawfirstin = 0;
    b->b_firstin = o;
    if (o && zgetfn(o, gensym("imbed"))) {
        object_method(o, gensym("imbed"), b);
        return;
    }
    b->b_drawfirstin = (o && kiv::patcher::first_inlet_is_object(o)) ? 1 : 0;
    jbox_io(b);
}

// Unlike jbox_setinlet this leaves b_firstin alone, and it can set b_drawfirstin but does not
// clear it.
void jbox_iosetup(t_jbox* b, object* o)
{
    if (!b)
        return;
    if (o && kiv::patcher::first_inlet_is_object(o))
        b->b_drawfirstin = 1;
    jbox_io(b);
}

// Asks for the place of each proxy inlet and stores its left edge, rounded down, in the proxy.
void jbox_io(t_jbox* b)
{
    using namespace kiv::patcher;
    if (!b)
        return;
    const std::vector<void*> proxies = proxy_inlets(jbox_getobject(b));
    // Proxies are numbered after the object's own inlet when that one is drawn, so proxy 0 is then
    // inlet 1.
    const t_atom_long first = b->b_drawfirstin ? 1 : 0;
    for (size_t k = 0; k < proxies.size(); ++k) {
        t_rect r{};
        // When no placement is found, the proxy keeps its earlier xpos.
        if (jbox_ioplacement(b, nullptr, first + static_cast<t_atom_long>(k), &r, nullptr, 0) == 0)
            static_cast<kiv::objects::inlet_shape*>(proxies[k])->xpos = clamp_short(std::floor(r.x));
    }
}

// With b_drawfirstin set, 0 is the object itself and 1 the first proxy; otherwise 0 is the first
// proxy. A number past the end gives null.
void* jbox_getinlet(t_jbox* b, t_atom_long n)
{
    if (!b || n < 0)
        return nullptr;
    object* o = jbox_getobject(b);
    if (b->b_drawfirstin) {
        if (n == 0)
            return o;
        --n;
    }
    const std::vector<void*> proxies = kiv::patcher::proxy_inlets(o);
    return n < static_cast<t_atom_long>(proxies.size()) ? proxies[static_cast<size_t>(n)] : nullptr;
}

void* jbox_getoutlet(t_jbox* b, t_atom_long n)
{
    return b ? outlet_nth(jbox_getobject(b), n) : nullptr;
}

t_atom_long jbox_numinlets(t_jbox* b)
{
    if (!b)
        return 0;
    return (b->b_drawfirstin ? 1 : 0) + static_cast<t_atom_long>(kiv::patcher::proxy_inlets(jbox_getobject(b)).size());
}

t_atom_long jbox_numoutlets(t_jbox* b)
{
    return b ? outlet_count(jbox_getobject(b)) : 0;
}

// Counts from 1, so that 0 can mean not found. With b_drawfirstin set, the result is the number
// jbox_getinlet takes for the same proxy.
t_atom_long jbox_getinletindex(t_jbox* b, void* inlet)
{
    if (!b || !b->b_firstin || !inlet)
        return 0;
    const std::vector<void*> proxies = kiv::patcher::proxy_inlets(b->b_firstin);
    for (size_t k = 0; k < proxies.size(); ++k)
        if (proxies[k] == inlet)
            return static_cast<t_atom_long>(k) + 1;
    return 0;
}

// Counts from 1 as well, so the result is one more than the number jbox_getoutlet takes for the
// same outlet.
t_atom_long jbox_getoutletindex(t_jbox* b, void* outlet)
{
    if (!b || !b->b_firstin || !outlet)
        return 0;
    for (t_atom_long k = 0, n = outlet_count(b->b_firstin); k < n; ++k)
        if (outlet_nth(b->b_firstin, k) == outlet)
            return k + 1;
    return 0;
}

t_atom_long jbox_io_isconnected(t_jbox* b, t_atom_long n, t_atom_long isoutlet)
{
    t_jpatcher* p = kiv::patcher::patcher_of(b);
    if (!p || !p->lines)
        return 0;
    for (t_atom_long i = 0, count = linklist_getsize(p->lines); i < count; ++i) {
        auto cord = static_cast<t_jpatchline*>(linklist_getindex(p->lines, i));
        if (!cord)
            continue;
        // A cord runs from an outlet of box1 to an inlet of box2, so isoutlet decides which end is
        // compared with n.
        if (isoutlet ? (cord->box1 == b && cord->outletnum == n) : (cord->box2 == b && cord->inletnum == n))
            return 1;
    }
    return 0;
}

// Enters the critical region and stays in it, so each call needs a matching jbox_dynlet_end.
void jbox_dynlet_begin(t_jbox*)
{
    critical_enter(nullptr);
}

void jbox_dynlet_end(t_jbox* b)
{
    // Runs before the region is left, so ports, cords and views are brought up to date inside it.
    // The exit follows even for a null box, which keeps the pair balanced.
    jbox_dynlet_update(b);
    critical_exit(nullptr);
}

// The order counts: inlet positions first, then the cords that depend on the ports, and the views
// are told last, when both are current. box_notify sends nothing while the patcher is being
// constructed.
void jbox_dynlet_update(t_jbox* b)
{
    if (!b)
        return;
    jbox_io(b);
    kiv::patcher::renumber_cords(b);
    kiv::patcher::box_notify(b, "inletoutlet");
}

}
