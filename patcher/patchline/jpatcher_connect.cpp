// The patcher's cord messages: "newpatchline", "connect", "disconnect", "sendpatchline".
#include "box/jbox_internal.h"
#include "jpatcher/jpatcher_internal.h"
#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/attr.h"
#include "kiv/dictionary.h"
#include "kiv/jpatcher_hooks.h"
#include "kiv/linklist.h"
#include "kiv/objectnew.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "classes/method_call.h"
#include "patchline/jpatchline_internal.h"

namespace kiv::patcher {
namespace {

// A box argument of "connect": a box of the patcher, or an index into its box list.
t_jbox* box_argument(t_jpatcher* p, const atom* a)
{
    // An object is accepted only if box_in finds it in this patcher, so a box from another patcher
    // does not get through.
    if (atom_gettype(a) == atomtype_object)
        return box_in(p, atom_getobj(a));
    if (atom_gettype(a) == atomtype_long && p->boxes) {
        const t_atom_long i = atom_getlong(a);
        // With 3 boxes the indexes 0 to 2 are valid; -1 or 3 gives null, as does a patcher with no
        // box list.
        if (i >= 0 && i < linklist_getsize(p->boxes))
            return static_cast<t_jbox*>(linklist_getindex(p->boxes, i));
    }
    return nullptr;
}

// Checks the atom's type only. Whether the object or index names a real box is settled later by
// box_argument.
bool box_shaped(const atom* a)
{
    return atom_gettype(a) == atomtype_object || atom_gettype(a) == atomtype_long;
}

// The message debugger holds execution in its trace loop.
bool trace_loop_holds()
{
    const t_jpatcher_hooks* h = jpatcher_hooks();
    // With no hook installed the trace loop counts as not holding.
    return h->debugger_traceloop && h->debugger_traceloop();
}

}  // namespace

// All four ends must match, as two boxes may be joined by several cords through different outlets
// and inlets. The first match in list order is returned.
t_jpatchline* find_cord(t_jpatcher* p, t_jbox* b1, t_atom_long outlet, t_jbox* b2, t_atom_long inlet)
{
    if (!p->lines)
        return nullptr;
    for (t_atom_long i = 0, n = linklist_getsize(p->lines); i < n; ++i) {
        auto c = static_cast<t_jpatchline*>(linklist_getindex(p->lines, i));
        if (c && c->box1 == b1 && c->outletnum == outlet && c->box2 == b2 && c->inletnum == inlet)
            return c;
    }
    return nullptr;
}

void add_cord_messages(kivclass* c)
{
    using kiv::objects::as_method;
    // Registered as gimmeback because it returns the new cord through rv; the other three take
    // plain atom lists.
    class_addmethod(c, as_method(&jpatcher_newpatchline), "newpatchline", atomtype_gimmeback, 0);
    class_addmethod(c, as_method(&jpatcher_connect), "connect", atomtype_gimme, 0);
    class_addmethod(c, as_method(&jpatcher_disconnect), "disconnect", atomtype_gimme, 0);
    class_addmethod(c, as_method(&jpatcher_sendpatchline), "sendpatchline", atomtype_gimme, 0);
}

}  // namespace kiv::patcher

extern "C" {

// Returns 0 even when no cord is made, so the caller must look at rv. It is cleared first, which
// leaves a null object after every early return.
t_kiv_err jpatcher_newpatchline(t_jpatcher* p, symbol*, t_atom_long argc, atom* argv, atom* rv)
{
    if (rv)
        atom_setobj(rv, nullptr);
    if (!p || argc < 1 || !argv || atom_gettype(argv) != atomtype_object)
        return 0;
    auto d = static_cast<t_dictionary*>(atom_getobj(argv));
    if (!d || object_isnogood(d) || object_classname(d) != gensym("dictionary"))
        return 0;
    object* line = nullptr;
    if (dictionary_getdictionary(d, gensym("patchline"), &line) != 0 || !line)
        return 0;
    // The cord's constructor receives the patcher first and the inner "patchline" dictionary
    // second.
    atom av[2];
    atom_setobj(av, p);
    atom_setobj(av + 1, line);
    void* c = object_new_typed(gensym("nobox"), gensym("jpatchline"), 2, av);
    if (rv)
        atom_setobj(rv, c);
    return 0;
}

t_kiv_err jpatcher_connect(t_jpatcher* p, symbol*, t_atom_long argc, atom* argv)
{
    using namespace kiv::patcher;
    // The fifth argument is optional, but must be a long if present. The types are settled here,
    // before any atom is read below.
    const bool shaped = p && argc >= 4 && argv && box_shaped(argv) && atom_gettype(argv + 1) == atomtype_long &&
                        box_shaped(argv + 2) && atom_gettype(argv + 3) == atomtype_long &&
                        (argc == 4 || atom_gettype(argv + 4) == atomtype_long);
    if (!shaped) {
        object_error(reinterpret_cast<object*>(p), "patcher: connect: invalid arguments");
        return -1;
    }
    t_jbox* b1 = box_argument(p, argv);
    t_jbox* b2 = box_argument(p, argv + 2);
    const t_atom_long outlet = atom_getlong(argv + 1);
    const t_atom_long inlet = atom_getlong(argv + 3);
    const t_atom_long colour = argc > 4 ? atom_getlong(argv + 4) : 0;
    // A colour of 0 or more takes the full connection call. For example, "connect 0 1 2 0 3" joins
    // outlet 1 of box 0 to inlet 0 of box 2 with colour 3, and hiddenmode is not consulted.
    if (argc > 4 && colour >= 0)
        return jpatcher_connectobj(p, b1, outlet, b2, inlet, 0, static_cast<short>(colour), 0);
    t_jpatchline* c = jpatcher_doconnectobj(p, b1, outlet, b2, inlet);
    if (!c)
        return -1;
    // A cord is hidden in two cases: no colour was given while the patcher is in hiddenmode, or
    // the colour is negative, as in "connect 0 1 2 0 -1".
    if ((argc == 4 && p->hiddenmode) || colour < 0)
        object_attr_setchar(c, gensym("hidden"), 1);
    return 0;
}

t_kiv_err jpatcher_disconnect(t_jpatcher* p, symbol*, t_atom_long argc, atom* argv)
{
    using namespace kiv::patcher;
    // Cords are not removed while the trace loop holds execution.
    if (!p || trace_loop_holds() || argc < 4 || !argv)
        return -1;
    t_jpatchline* c = find_cord(p, box_argument(p, argv), atom_getlong(argv + 1), box_argument(p, argv + 2),
                                atom_getlong(argv + 3));
    if (!c)
        return -1;
    // Freeing is enough: jpatchline_free unplugs the cord, announces it and takes it out of the
    // patcher's list.
    object_free(c);
    return 0;
}

t_kiv_err jpatcher_sendpatchline(t_jpatcher* p, symbol*, t_atom_long argc, atom* argv)
{
    using namespace kiv::patcher;
    if (!p || trace_loop_holds() || argc < 5 || !argv || atom_gettype(argv + 4) != atomtype_symbol)
        return -1;
    t_jpatchline* c = find_cord(p, box_argument(p, argv), atom_getlong(argv + 1), box_argument(p, argv + 2),
                                atom_getlong(argv + 3));
    if (!c)
        return -1;
    // Atom 4 is the message and the rest are its arguments, so argc of 5 sends it with none. The
    // message's own result is dropped, and 0 means only that the cord was found.
    object_method_typed(c, atom_getsym(argv + 4), argc - 5, argv + 5, nullptr);
    return 0;
}

}
