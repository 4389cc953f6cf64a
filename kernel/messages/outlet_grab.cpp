// The "grab" redirection (a receiver's outlets stand in for the grabbing object's own for
// the length of one message) and the class-filtered call along an outlet's connections.
#include "kiv/outlet.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "messages/inlet_internal.h"
#include "objects/object_live.h"
#include "messages/outlet_frame.h"

using namespace kiv::objects;

namespace {

// Also the size of the array on substmess's stack. An outlet of x past the 60th keeps its own
// connections and type during the message.
constexpr int kMaxPairs = 60;

struct saved_outlet {
    t_outlet* outlet;
    t_dll* connections;
    symbol* type;
};

// Pairs x's outlets with the sources; swaps in the sources' connections and types, saving
// x's own. Answers the number of pairs (at most 60).
int swap_in(object* x, t_outlet* end, t_outlet* sources, saved_outlet* saved)
{
    int n = 0;
    t_outlet* mine = static_cast<t_outlet*>(x->outlets);
    for (t_outlet* src = sources; src && mine && n < kMaxPairs; src = src->next, mine = mine->next) {
        saved[n++] = {mine, mine->connections, mine->type};
        // Connections and type move together, because the fn stored in a connection belongs to the
        // type of the outlet it was made for.
        mine->connections = src->connections;
        mine->type = src->type;
        // The successor is tested, so end is left out when it follows another source: sources A,
        // B, end give two pairs.
        if (!src->next || src->next == end)
            break;
    }
    return n;
}

}  // namespace

extern "C" {

// While the method for s runs, whatever x sends through a paired outlet travels along the source's
// connections. The swap is undone after the call, and also when x has no entry for s.
KIV_EXPORT void substmess(void* p, void* end, void* sources, symbol* s, short ac, atom* av)
{
    auto x = static_cast<object*>(p);
    if (!x || object_isnogood(x))
        return;
    saved_outlet saved[kMaxPairs];
    const int n = swap_in(x, static_cast<t_outlet*>(end), static_cast<t_outlet*>(sources), saved);
    if (messlist* e = typedmess_lookup(x, s, 0))
        typedmess_fun(x, e, s, ac, av);
    for (int i = 0; i < n; ++i) {
        saved[i].outlet->connections = saved[i].connections;
        saved[i].outlet->type = saved[i].type;
    }
}

// Passes itself to substmess as end, which keeps this outlet out of the sources. The answer is 0
// for a null or disabled outlet or a refused frame, otherwise 1, even if no receiver had an entry
// for s.
KIV_EXPORT t_atom_long outlet_substmess(void* p, void* sources, symbol* s, short ac, atom* av)
{
    auto x = static_cast<t_outlet*>(p);
    if (!x || (x->flags & OUTLET_FLAG_DISABLED))
        return 0;
    outlet_frame f(x);
    if (!f.enter(s, ac, av))
        return 0;
    for (t_dll* c = x->connections; c;) {
        if (c->flags & DLL_FLAG_REMOVED) {
            c = c->next;
            continue;
        }
        void* target = c->receiver;
        if (is_inlet(target)) {
            // substmess swaps the outlets of an object, so an inlet is replaced by its owner. A
            // failed owner test skips this connection only.
            target = static_cast<t_inlet*>(target)->owner;
            if (!target || !live_object_contains(target) || object_isnogood(target)) {
                error("grab: can only connect to leftmost inlet");
                c = c->next;
                continue;
            }
        }
        if (f.debug && !f.debug_target(c))
            break;
        substmess(target, x, sources, s, ac, av);
        if (f.stop())
            break;
        // Read after the message: a record removed by it stays allocated until the outermost send
        // on this thread returns.
        c = c->next;
    }
    f.finish();
    return 1;
}

// Goes one step further out: the receivers here are outlets, and each sends s to its own receivers
// with the same sources. Receivers of other kinds are passed over.
KIV_EXPORT t_atom_long outlet_fanmess(void* p, void* sources, symbol* s, short ac, atom* av)
{
    auto x = static_cast<t_outlet*>(p);
    if (!x || (x->flags & OUTLET_FLAG_DISABLED))
        return 0;
    outlet_frame f(x);
    if (!f.enter(s, ac, av))
        return 0;
    for (t_dll* c = x->connections; c; c = c->next) {
        if (!(c->flags & DLL_FLAG_REMOVED) && is_outlet(c->receiver))
            outlet_substmess(c->receiver, sources, s, ac, av);
    }
    f.finish();
    return 1;
}

KIV_EXPORT void outlet_msg(void* p, symbol* classname, symbol* s, void* a1, void* a2)
{
    auto x = static_cast<t_outlet*>(p);
    if (!x)
        return;
    for (t_dll* c = x->connections; c; c = c->next) {
        if (!is_inlet(c->receiver))
            continue;
        // The class test is made on the inlet's owner, and connections straight to an object have
        // already been skipped. The class name is compared by symbol pointer.
        object* owner = static_cast<object*>(static_cast<t_inlet*>(c->receiver)->owner);
        if (owner && object_classname(owner) == classname)
            object_method_imp(owner, s, a1, a2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
}

}  // extern "C"
