// The firing order of an outlet's connections, outlet types and the connection rules.
#include <cmath>
#include <unordered_map>

#include "box/jbox_internal.h"
#include "kiv/inlet.h"
#include "kiv/outlet.h"
#include "kiv/symbol.h"
#include "messages/inlet_internal.h"
#include "messages/outlet_internal.h"
#include "patchline/jpatchline_internal.h"

namespace kiv::patcher {
namespace {

struct Position {
    double x;
    double y;
};

// Where a receiver sits: its box's patching corner, plus the stored x of a proxy inlet.
Position position_of(t_jpatcher* p, void* receiver)
{
    Position at{0, 0};
    void* owner = receiver;
    if (kiv::objects::is_inlet(receiver)) {
        auto in = static_cast<kiv::objects::t_inlet*>(receiver);
        at.x = in->xpos;
        owner = in->owner;
    }
    if (t_jbox* b = box_of_object(p, owner)) {
        at.x += b->b_patching_rect.x;
        at.y = b->b_patching_rect.y;
    }
    return at;
}

// Positions looked up once per sort: finding a receiver's box walks the box list.
struct Positions {
    t_jpatcher* patcher;
    std::unordered_map<void*, Position> known;

    const Position& of(void* receiver)
    {
        auto it = known.find(receiver);
        if (it == known.end())
            it = known.emplace(receiver, position_of(patcher, receiver)).first;
        return it->second;
    }
};

bool goes_before(void* a, void* b, void* arg)
{
    auto positions = static_cast<Positions*>(arg);
    const Position n = positions->of(a);
    const Position q = positions->of(b);
    if (std::trunc(n.x) != std::trunc(q.x))
        return n.x - q.x >= 1;
    return n.y - q.y >= 1;
}

}  // namespace
}  // namespace kiv::patcher

extern "C" {

void jbox_sort_outlet(t_jbox* b, void* outlet)
{
    t_jpatcher* p = kiv::patcher::patcher_of(b);
    if (!p || !outlet)
        return;
    kiv::patcher::Positions positions{p, {}};
    kiv::objects::outlet_sort_connections(outlet, &kiv::patcher::goes_before, &positions);
}

symbol* outlet_gets2(void* o, void** owner, t_atom_long* ordinal)
{
    auto x = static_cast<t_outlet*>(o);
    if (!x || !kiv::objects::is_outlet(x))
        return nullptr;
    if (ordinal)
        *ordinal = outlet_ordinal(x);
    if (owner)
        *owner = x->owner;
    // An outlet that forwards an inlet has no type of its own.
    return x->chain ? nullptr : x->type;
}

t_atom_long jbox_outletcanconnecttoinlet(t_jbox* dest, t_jbox* src, t_atom_long outlet, t_atom_long inlet)
{
    if (!dest || !src || dest == src)
        return 0;
    const t_atom_long nin = jbox_numinlets(dest);
    const t_atom_long nout = jbox_numoutlets(src);
    if (nin == 0 || nout == 0)
        return 0;
    if (outlet >= 0) {
        void* o = jbox_getoutlet(src, outlet);
        if (!o)
            return 0;
        if (inlet >= 0) {
            void* i = jbox_getinlet(dest, inlet);
            if (!i || !outlet_canadd(o, i))
                return 0;
            object* so = jbox_getobject(src);
            object* dobj = jbox_getobject(dest);
            static symbol* s_accept = gensym("connectionaccept");
            if (src->b_firstin && dest->b_firstin && zgetfn(so, s_accept))
                return object_method(so, s_accept, so, dobj, reinterpret_cast<void*>(outlet),
                                     reinterpret_cast<void*>(inlet), o, i) != nullptr ? 1 : 0;
            return 1;
        }
        for (t_atom_long k = 0; k < nin; ++k)
            if (outlet_canadd(o, jbox_getinlet(dest, k)))
                return 1;
        return 0;
    }
    if (inlet < 0)
        return 0;
    void* i = jbox_getinlet(dest, inlet);
    for (t_atom_long k = 0; i && k < nout; ++k)
        if (outlet_canadd(jbox_getoutlet(src, k), i))
            return 1;
    return 0;
}

}
