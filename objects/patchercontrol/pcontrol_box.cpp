// The "pcontrol" box: calls the patchers connected to its outlet directly ("open", "close",
// "enable"), loads patchers by name and opens help files; all of it later on the main thread.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "boxes/box_common.h"
#include "common/method_cast.h"
#include "kiv/patchercontrol.h"
#include "messages/inlet_internal.h"
#include "messages/outlet_internal.h"

namespace {

using kiv::objects::add_method;
using kiv::objects::as_method;

// Receives control messages and carries them out later through defer_low, so each message has a
// short handler that queues a worker. "open", "close" and "enable" go to send_connected, which
// looks up the connected patchers at that moment and calls them without sending anything through
// the outlet. The load messages go to do_load and "help" to do_help; both rely on functions the
// host installs with pcontrol_sethooks.
struct t_pcontrol {
    object ob;
    void* outlet;
    object* patcher;
};

// Shared by all boxes. A null entry means the feature is absent, and the workers then report an
// error.
t_pcontrol_hooks s_hooks{};

kivclass* make_pcontrol_class();

// The objects behind the outlet's connections that are patchers of the box's own patcher class.
std::vector<object*> connected_patchers(t_pcontrol* x)
{
    std::vector<object*> found;
    // Without a patcher of its own the box has no class to compare with, so nothing matches.
    if (!x->patcher)
        return found;
    symbol* const cls = object_classname(x->patcher);
    auto* out = static_cast<t_outlet*>(x->outlet);
    const t_critical region = kiv::objects::outlet_connection_lock(&x->ob);
    // The connection list is walked under the lock; the result is a separate vector, so
    // send_connected calls the patchers after the lock is released.
    critical_enter(region);
    for (t_dll* c = out->connections; c; c = c->next) {
        void* owner = c->receiver;
        // A connection may end at an inlet instead of the box itself; its owner is then the object
        // wanted. A patcher connected twice is listed twice.
        if (kiv::objects::is_inlet(owner))
            owner = static_cast<kiv::objects::inlet_shape*>(owner)->owner;
        if (owner && object_classname(owner) == cls)
            found.push_back(static_cast<object*>(owner));
    }
    critical_exit(region);
    return found;
}

void send_connected(t_pcontrol* x, symbol* s, short ac, atom* av)
{
    static symbol* const s_enable = gensym("enable");
    static symbol* const s_open = gensym("open");
    // The box's words become the patcher's own messages; whatever is neither "enable" nor "open"
    // is treated as "close".
    symbol* const selector = s == s_enable ? gensym("setrock") : s == s_open ? gensym("dblclick") : gensym("wclose");
    for (object* p : connected_patchers(x)) {
        // "setrock" takes the atom count and the atoms; the count is widened to pointer size to
        // pass as an untyped argument.
        if (s == s_enable)
            object_method(p, selector, reinterpret_cast<void*>(static_cast<t_atom_long>(ac)), av);
        else
            object_method(p, selector);
    }
}

void do_load(t_pcontrol* x, symbol* s, short ac, atom* av)
{
    if (ac < 1 || atom_gettype(av) != atomtype_symbol)
        return;
    static symbol* const s_shroud = gensym("shroud");
    static symbol* const s_loadunique = gensym("loadunique");
    if (!s_hooks.nameload) {
        object_error(&x->ob, "%s: loading patchers by name is not available", s->name);
        return;
    }
    symbol* const name = atom_getsym(av);
    // Atoms after the name are passed on as arguments: "load foo 1 2" hands over foo and two
    // atoms. The first flag is false just for "shroud", the second true just for "loadunique".
    if (!s_hooks.nameload(name, static_cast<short>(ac - 1), av + 1, s != s_shroud, s == s_loadunique))
        object_error(&x->ob, "%s: %s: no patcher of that name could be loaded", s->name, name->name);
}

void do_help(t_pcontrol* x, symbol*, short ac, atom* av)
{
    if (ac < 1 || atom_gettype(av) != atomtype_symbol)
        return;
    if (s_hooks.openhelp)
        s_hooks.openhelp(atom_getsym(av)->name);
    else
        object_error(&x->ob, "help: no help is available for %s", atom_getsym(av)->name);
}

void pcontrol_enable(t_pcontrol* x, t_atom_long on, t_atom_long deep)
{
    atom av[2];
    atom_setlong(av, on);
    atom_setlong(av + 1, deep);
    // Packed as two atoms because the worker takes a list: first on, then deep.
    defer_low(x, as_method(&send_connected), gensym("enable"), 2, av);
}

void pcontrol_open(t_pcontrol* x, symbol*, long, atom*)
{
    defer_low(x, as_method(&send_connected), gensym("open"), 0, nullptr);
}

void pcontrol_close(t_pcontrol* x, symbol*, long, atom*)
{
    defer_low(x, as_method(&send_connected), gensym("close"), 0, nullptr);
}

void pcontrol_load(t_pcontrol* x, symbol* s, long ac, atom* av)
{
    // The selector travels along so that do_load can tell its three messages apart. The count is
    // capped because it is passed as a short, where 40000 would turn negative.
    defer_low(x, as_method(&do_load), s, static_cast<short>(std::min<long>(ac, 32767)), av);
}

void pcontrol_help(t_pcontrol* x, symbol* name)
{
    atom a;
    atom_setsym(&a, name);
    defer_low(x, as_method(&do_help), gensym("help"), 1, &a);
}

void pcontrol_assist(t_pcontrol*, void*, long m, long a, char* s)
{
    // There is one inlet and one outlet, so any other index leaves the text untouched.
    if (a != 0)
        return;
    std::snprintf(s, kiv::objects::kAssistSize, "%s",
                  m == kiv::objects::kAssistInlet ? " Control Message to Send to Patcher Window"
                                                  : " Connect to Inlet of Patcher to be Controlled");
}

void* pcontrol_new()
{
    auto* x = static_cast<t_pcontrol*>(object_alloc(kiv::objects::box_class<make_pcontrol_class>()));
    if (!x)
        return nullptr;
    x->outlet = outlet_new(x, nullptr);
    // The "#P" binding is read once, during construction, and the pointer is kept for the box's
    // lifetime.
    x->patcher = static_cast<object*>(gensym("#P")->binding);
    return x;
}

kivclass* make_pcontrol_class()
{
    kivclass* c = class_new("pcontrol", as_method(&pcontrol_new), nullptr, sizeof(t_pcontrol), nullptr, 0);
    if (!c)
        return nullptr;
    class_addmethod(c, as_method(&pcontrol_enable), "enable", atomtype_long, atomtype_long_or_zero, 0);
    add_method(c, &pcontrol_open, "open", atomtype_gimme);
    add_method(c, &pcontrol_close, "close", atomtype_gimme);
    for (const char* name : {"load", "loadunique", "shroud"})
        add_method(c, &pcontrol_load, name, atomtype_gimme);
    add_method(c, &pcontrol_help, "help", atomtype_symbol);
    add_method(c, &pcontrol_assist, "assist", atomtype_cant);
    return c;
}

}  // namespace

extern "C" {

void pcontrol_initclass(void)
{
    kiv::objects::box_class<make_pcontrol_class>();
}

t_pcontrol_hooks pcontrol_sethooks(const t_pcontrol_hooks* hooks)
{
    // The hooks are copied, so the caller's struct need not outlive the call. Null clears them
    // all, and the returned set lets a caller restore the earlier state.
    const t_pcontrol_hooks previous = s_hooks;
    s_hooks = hooks ? *hooks : t_pcontrol_hooks{};
    return previous;
}

}  // extern "C"
