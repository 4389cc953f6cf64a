// Operations over a patcher's boxes or its whole tree: lockdown, enabling, preview, dumps,
// names, counting and the enclosing-class test.
#include "kiv/attr.h"
#include "kiv/core.h"
#include "kiv/jtree.h"
#include "kiv/linklist.h"
#include "kiv/symbol.h"

namespace {

// Small operations over a patcher's boxes or its tree, mostly done by handing a callback to
// jpatcher_iterate or jpatcher_traverse. The callbacks return 0, since any other answer would cut
// the walk short. Send carries a selector and a value through the single argument pointer of a
// walk; it can live on the caller's stack because the walk ends before the caller returns. Two
// functions loop for themselves: jpatcher_forceboxname over the box list and
// jpatcher_containedwithin up the chain of parents.
struct Send {
    symbol* selector;
    t_atom_long value;
};

t_atom_long send_value(void* arg, void* target)
{
    auto s = static_cast<Send*>(arg);
    // Objects without a method for the selector are passed over, so a mixed patcher can be
    // addressed without errors.
    if (target && !object_isnogood(target) && zgetfn(static_cast<object*>(target), s->selector))
        object_method(target, s->selector, reinterpret_cast<void*>(s->value));
    return 0;
}

}  // namespace

extern "C" {

t_atom_long jpatcher_noedit_fun(t_jpatcher* p, void*)
{
    if (p)
        p->noedit = 1;
    return 0;
}

t_atom_long jpatcher_allowedit_fun(t_jpatcher* p, void*)
{
    if (p)
        p->noedit = 0;
    return 0;
}

void jpatcher_lockdown(t_jpatcher* p)
{
    if (!p)
        return;
    // The locked attribute is set on the given patcher alone and not in the runtime, while noedit
    // below goes to every patcher the walk reaches.
    if (!(kiv_target_flags_get() & KIV_TARGET_RUNTIME))
        object_attr_setlong(p, gensym("locked"), 1);
    jpatcher_traverse(p, jpatcher_noedit_fun, nullptr, nullptr);
}

void jpatcher_setrock(t_jpatcher* p, t_atom_long value, t_atom_long recurse)
{
    Send s{gensym("enable"), value};
    // With recurse 0 only the objects directly in p are told; otherwise those of the subpatchers
    // are told as well.
    jpatcher_iterate(p, send_value, &s, JPATCHER_ITERATE_OBJECTS | (recurse ? JPATCHER_ITERATE_DESCEND : 0), nullptr);
}

void jpatcher_notifypreview(t_jpatcher* p, t_atom_long value)
{
    // Only a patcher without a parent sends, because its walk already descends to everything
    // below. A call on a subpatcher does nothing.
    if (!p || jpatcher_getparentpatcher(p))
        return;
    Send s{gensym("notifypreview"), value};
    jpatcher_iterate(p, send_value, &s, JPATCHER_ITERATE_OBJECTS | JPATCHER_ITERATE_DESCEND, nullptr);
}

void jpatcher_dumpboxes(t_jpatcher* p)
{
    Send s{gensym("dump"), 0};
    jpatcher_iterate(
        p,
        [](void* arg, void* box) -> t_atom_long {
            auto sel = static_cast<Send*>(arg)->selector;
            if (box && zgetfn(static_cast<object*>(box), sel))
                object_method(box, sel);
            return 0;
        },
        &s, JPATCHER_ITERATE_BOXES, nullptr);
}

void jpatcher_forceboxname(t_jpatcher* p, t_jbox* b, symbol* name)
{
    static symbol* s_varname = gensym("varname");
    if (!p || !b || !name)
        return;
    // Takes the name away from other boxes of this patcher before b gets it, so no two of them
    // hold it at once. Boxes in subpatchers keep theirs. Symbols are unique, so comparing pointers
    // compares names.
    for (t_atom_long i = 0, n = p->boxes ? linklist_getsize(p->boxes) : 0; i < n; ++i) {
        auto other = static_cast<t_jbox*>(linklist_getindex(p->boxes, i));
        if (other != b && jbox_isbox(other) && other->b_name == name)
            object_attr_setsym(other, s_varname, gensym(""));
    }
    object_attr_setsym(b, s_varname, name);
}

t_atom_long jpatcher_countfgboxes(t_jbox* b, t_atom_long* counter)
{
    if (b && counter && !b->b_background)
        ++*counter;
    return 0;
}

t_atom_long jpatcher_countbgboxes(t_jbox* b, t_atom_long* counter)
{
    if (b && counter && b->b_background)
        ++*counter;
    return 0;
}

t_atom_long jpatcher_containedwithin(t_jpatcher* p, symbol* classname, t_atom_long direct)
{
    // Climbs from the box holding p outwards and ends with 0 at a patcher that has no box. With
    // direct set only the innermost holder is tested. The limit of 4096 steps ends a chain of
    // parents that loops.
    for (int depth = 0; p && p->box && depth < 4096; ++depth) {
        // A box that is its own object (a bpatcher) holds the patcher by its own class.
        object* o = jbox_getobject(reinterpret_cast<t_jbox*>(p->box));
        if ((o && object_classname(o) == classname) || object_classname(p->box) == classname)
            return 1;
        if (direct)
            return 0;
        p = jpatcher_getparentpatcher(p);
    }
    return 0;
}

}
