// The pvar box: stands for the box of its patcher that bears a scripting name. Messages to it
// go to that box's object; what that object sends from its outlets leaves the pvar's matching
// outlets. The link follows the name as boxes take it, lose it or are freed.
#include <cstdio>

#include "boxes/box_common.h"
#include "common/method_cast.h"
#include "kiv/jbox.h"
#include "kiv/jpatcher.h"
#include "kiv/registry.h"
#include "pvar/pvar.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace {

// More outlets than any box shows: larger counts are refused like negative ones.
constexpr t_atom_long kMostOutlets = 4096;

struct t_pvar {
    object ob;
    symbol* name;
    void** linked;       // the target's outlets linked to ours; null entries are not linked
    object* target;
    t_atom_long count;
    void** outlets;      // ours, left to right
    char pending;
    t_jpatcher* patcher;
};

symbol* empty()
{
    static symbol* const s = gensym("");
    return s;
}

// The object of the box bearing the name, unless it is this pvar itself.
object* find_target(t_pvar* x)
{
    if (!x->patcher || !x->name || x->name == empty())
        return nullptr;
    t_jbox* b = jpatcher_getnamedbox(x->patcher, x->name);
    object* o = b ? jbox_getobject(b) : nullptr;
    return o == reinterpret_cast<object*>(x) ? nullptr : o;
}

void pvar_disconnect(t_pvar* x)
{
    if (!x->target)
        return;
    if (g_kiv_debug)
        post("disconnect %s", x->name->name);
    object_detach_byptr(x, x->target);
    for (t_atom_long i = 0; i < x->count; ++i) {
        if (x->linked[i])
            outlet_rm(x->linked[i], x->outlets[i]);
        x->linked[i] = nullptr;
    }
    x->target = nullptr;
}

void pvar_connect(t_pvar* x, object* target)
{
    pvar_disconnect(x);
    if (g_kiv_debug)
        post("pvar_connect %s", x->name->name);
    x->target = target;
    object_attach_byptr_register(x, target, gensym("box"));
    for (t_atom_long i = 0; i < x->count; ++i) {
        void* theirs = outlet_nth(target, i);
        if (!theirs)
            break;
        if (outlet_add(theirs, x->outlets[i]) == 0)
            x->linked[i] = theirs;
    }
    x->pending = 0;
}

// Longer chains of pvars naming pvars are taken for a ring, which would forward forever.
constexpr int kMostChained = 256;

// A target that is a pvar itself passes the message on to its own target: that is followed
// here, so that a ring of pvars naming each other ends with an error.
void forward(t_pvar* x, symbol* s, t_atom_long ac, atom* av)
{
    object* target = find_target(x);
    for (int hops = 0; target && object_class(target) == object_class(x); ++hops) {
        if (hops == kMostChained) {
            error("pvar: %s: pvars name each other in a ring", x->name->name);
            return;
        }
        target = find_target(reinterpret_cast<t_pvar*>(target));
    }
    if (target)
        typedmess(target, s, ac, av);
}

void pvar_int(t_pvar* x, t_atom_long n)
{
    atom a;
    atom_setlong(&a, n);
    forward(x, gensym("int"), 1, &a);
}

void pvar_float(t_pvar* x, double f)
{
    atom a;
    atom_setfloat(&a, f);
    forward(x, gensym("float"), 1, &a);
}

void pvar_bang(t_pvar* x, symbol*, t_atom_long, atom*)
{
    forward(x, gensym("bang"), 0, nullptr);
}

void pvar_anything(t_pvar* x, symbol* s, t_atom_long ac, atom* av)
{
    forward(x, s, ac, av);
}

void pvar_loadbang(t_pvar* x)
{
    if (!x->pending)
        return;
    if (g_kiv_debug)
        post("pvar_loadbang %s", x->name->name);
    if (object* target = find_target(x))
        pvar_connect(x, target);
}

void pvar_setname(t_pvar* x, symbol* s)
{
    if (!s)
        s = empty();
    if (s == x->name)
        return;
    if (x->target)
        pvar_disconnect(x);
    x->name = s;
    if (object* target = find_target(x))
        pvar_connect(x, target);
}

void pvar_notify(t_pvar* x, symbol*, symbol* msg, void* sender, void* data)
{
    static symbol* const s_free = gensym("free");
    static symbol* const s_set = gensym("varname_set");
    static symbol* const s_unset = gensym("varname_unset");
    if (msg == s_free) {
        if (sender == x->target) {
            pvar_disconnect(x);
        } else {
            object_detach_byptr(x, sender);
            if (sender == x->patcher)
                x->patcher = nullptr;
        }
        return;
    }
    if (sender != x->patcher || data != x->name || x->name == empty())
        return;
    if (msg == s_set) {
        if (object* target = find_target(x))
            pvar_connect(x, target);
    } else if (msg == s_unset) {
        pvar_disconnect(x);
    }
}

void pvar_assist(t_pvar* x, void*, long m, long a, char* s)
{
    const char* state = find_target(x) ? "Connected" : "Disconnected";
    if (m == kiv::objects::kAssistInlet) {
        std::snprintf(s, kiv::objects::kAssistSize, "Messages for Object %s (%s)", x->name->name, state);
        return;
    }
    const bool used = a >= 0 && a < x->count && x->linked[a];
    std::snprintf(s, kiv::objects::kAssistSize, "Object %s (%s) output %ld (%s)", x->name->name, state, a + 1,
                  used ? "In Use" : "Not In Use");
}

void pvar_free(t_pvar* x)
{
    pvar_disconnect(x);
    if (x->patcher)
        object_detach_byptr(x, x->patcher);
    sysmem_freeptr(x->linked);
    sysmem_freeptr(x->outlets);
}

kivclass* make_pvar_class();

void* pvar_new(symbol*, t_atom_long ac, atom* av)
{
    symbol* name = empty();
    t_atom_long count = 1;
    if (ac > 0 && atom_gettype(av) == atomtype_symbol) {
        name = atom_getsym(av);
        if (ac > 1 && atom_gettype(av + 1) == atomtype_long)
            count = atom_getlong(av + 1);
    } else if (ac > 0 && atom_gettype(av) == atomtype_long) {
        count = atom_getlong(av);
    }
    if (count < 0 || count > kMostOutlets) {
        error("pvar: bad outlet count argument");
        count = 0;
    }
    auto* x = static_cast<t_pvar*>(object_alloc(kiv::objects::box_class<make_pvar_class>()));
    if (!x)
        return nullptr;
    x->name = name;
    x->count = count;
    if (count > 0) {
        const auto bytes = static_cast<t_ptr_uint>(count) * sizeof(void*);
        x->linked = reinterpret_cast<void**>(sysmem_newptrclear(bytes));
        x->outlets = reinterpret_cast<void**>(sysmem_newptrclear(bytes));
        if (!x->linked || !x->outlets) {
            x->count = 0;
            object_free(x);
            return nullptr;
        }
        // Outlets are made right to left.
        for (t_atom_long i = count - 1; i >= 0; --i)
            x->outlets[i] = outlet_new(x, nullptr);
    }
    void* p = gensym("#P")->binding;
    if (ispatcher(p)) {
        x->patcher = static_cast<t_jpatcher*>(p);
        object_attach_byptr_register(x, p, gensym("box"));
    }
    if (name != empty()) {
        if (object* target = find_target(x))
            pvar_connect(x, target);
        else
            x->pending = 1;
    }
    return x;
}

kivclass* make_pvar_class()
{
    kivclass* c = class_new("pvar", as_method(&pvar_new), as_method(&pvar_free), sizeof(t_pvar), nullptr,
                            atomtype_gimme, 0);
    if (!c)
        return nullptr;
    add_method(c, &pvar_int, "int", atomtype_long);
    add_method(c, &pvar_float, "float", atomtype_float);
    add_method(c, &pvar_bang, "bang", atomtype_gimme);
    add_method(c, &pvar_anything, "list", atomtype_gimme);
    add_method(c, &pvar_anything, "anything", atomtype_gimme);
    add_method(c, &pvar_anything, "preset", atomtype_gimme);
    add_method(c, &pvar_loadbang, "loadbang");
    add_method(c, &pvar_setname, "setname", atomtype_symbol_or_empty);
    add_method(c, &pvar_assist, "assist", atomtype_cant);
    add_method(c, &pvar_notify, "notify", atomtype_cant);
    return c;
}

}  // namespace

extern "C" void pvar_initclass(void)
{
    kiv::objects::box_class<make_pvar_class>();
}
