// The life of an inlet or outlet box: its pass-through made on the enclosing patcher, handed
// to the box that shows the patcher, and taken back with its cords when the box goes.
#include "kiv/attrargs.h"
#include "kiv/dictionary.h"
#include "kiv/inlet.h"
#include "kiv/jaccess.h"
#include "kiv/jboxgeometry.h"
#include "kiv/obex.h"
#include "kiv/outlet.h"
#include "kiv/symbol.h"
#include "messages/outlet_internal.h"
#include "objects/object_live.h"
#include "boxes/box_dictionary.h"
#include "ports/ports_internal.h"

namespace kiv::editor {
namespace {

// An inlet box feeds its own outlet from an inlet of the patcher; an outlet box feeds an
// outlet of the patcher from its own inlet.
void make_passthrough(t_jinoutlet* x, const PortKind& kind)
{
    object* owner_of_outlet = kind.inlet ? reinterpret_cast<object*>(x) : reinterpret_cast<object*>(x->enclosing);
    object* owner_of_inlet = kind.inlet ? reinterpret_cast<object*>(x->enclosing) : reinterpret_cast<object*>(x);
    void* out = outlet_new(owner_of_outlet, nullptr);
    void* in = inlet4(owner_of_inlet, out, nullptr, nullptr);
    inlet_chain(in);
    x->passthrough = kind.inlet ? in : out;
}

// The box showing the enclosing patcher, when it takes the box's port now.
t_jbox* parent_taking_ports(t_jinoutlet* x)
{
    auto* parent = reinterpret_cast<t_jbox*>(x->enclosing ? x->enclosing->box : nullptr);
    void* mark = nullptr;
    if (!parent || object_obex_lookup(parent, gensym("##noimbedinoutlets##"), &mark) == 0)
        return nullptr;
    return parent;
}

void add_to(t_jinoutlet* x, t_jbox* parent)
{
    if (kind_of(x).inlet)
        jbox_inlet(parent, x->passthrough);
    else
        jbox_outlet(parent, x->passthrough);
}

// The pass-through while it lives: the enclosing patcher frees it with itself, and a box whose
// free waited for a send may outlive that patcher.
bool passthrough_alive(const t_jinoutlet* x)
{
    if (!x->passthrough || !x->enclosing || !kiv::objects::live_object_contains(x->enclosing))
        return false;
    return kind_of(x).inlet ? kiv::objects::is_inlet(x->passthrough) : kiv::objects::is_outlet(x->passthrough);
}

void free_passthrough(t_jinoutlet* x)
{
    if (!passthrough_alive(x)) {
        x->passthrough = nullptr;
        return;
    }
    auto* parent = reinterpret_cast<t_jbox*>(x->enclosing->box);
    object* outer = parent ? jbox_get_patcher(reinterpret_cast<object*>(parent)) : nullptr;
    if (outer)
        object_method(outer, gensym("freelinesconnectedto"), parent, reinterpret_cast<void*>(1), x->passthrough);
    else if (kind_of(x).inlet)
        inlet_delete(x->passthrough);
    else
        outlet_delete(x->passthrough);
    x->passthrough = nullptr;
}

}  // namespace

void* jinoutlet_new(symbol* s, t_atom_long argc, atom* argv)
{
    auto* d = static_cast<t_dictionary*>(object_dictionaryarg(argc, argv));
    t_jpatcher* p = patcher_in(d);
    const PortKind& kind = s == gensym(outlet_kind().name) ? outlet_kind() : inlet_kind();
    kivclass* c = port_class(kind.inlet);
    if (!p || !c)
        return nullptr;
    auto* x = static_cast<t_jinoutlet*>(object_alloc(c));
    if (!x)
        return nullptr;
    jbox_new(&x->box, kPortBoxFlags, argc, argv);
    x->enclosing = p;
    make_passthrough(x, kind);
    x->comment = string_new("");
    x->lastindex = 0;
    x->tricolor = t_jrgba{0, 0, 0, 0};
    x->cool = 0;
    if (t_jbox* parent = parent_taking_ports(x))
        add_to(x, parent);
    attr_dictionary_process(x, d);
    jbox_ready(&x->box);
    return x;
}

void jinoutlet_free(t_jinoutlet* x)
{
    free_passthrough(x);
    jbox_redrawpeers(&x->box);
    jbox_free(&x->box);
    if (x->comment)
        object_free(x->comment);
    x->comment = nullptr;
}

void jinoutlet_imbed(t_jinoutlet* x, t_jbox* parent)
{
    void* mark = nullptr;
    if (parent && x->passthrough && object_obex_lookup(parent, gensym("##noimbedinoutlets##"), &mark) != 0)
        add_to(x, parent);
}

t_atom_long jinoutlet_getindex(t_jinoutlet* x)
{
    auto* parent = reinterpret_cast<t_jbox*>(x->enclosing ? x->enclosing->box : nullptr);
    if (!parent || !x->passthrough)
        return 0;
    return kind_of(x).inlet ? jbox_getinletindex(parent, x->passthrough) : jbox_getoutletindex(parent, x->passthrough);
}

void jinoutlet_open_parent(t_jinoutlet* x)
{
    auto* parent = reinterpret_cast<object*>(x->enclosing ? x->enclosing->box : nullptr);
    object* outer = parent ? jbox_get_patcher(parent) : nullptr;
    if (!outer)
        return;
    object_method(outer, gensym("vis"));
    if (object* view = jpatcher_get_firstview(outer)) {
        atom box;
        atom_setobj(&box, parent);
        object_method(view, gensym("tinge"), reinterpret_cast<void*>(1), &box, nullptr, reinterpret_cast<void*>(1),
                      reinterpret_cast<void*>(1), reinterpret_cast<void*>(0));
    }
}

t_atom_long jinoutlet_refreshindex(t_jinoutlet* x)
{
    const t_atom_long index = jinoutlet_getindex(x);
    if (index != x->lastindex) {
        x->lastindex = index;
        jbox_redrawpeers(&x->box);
    }
    return index;
}

}  // namespace kiv::editor
