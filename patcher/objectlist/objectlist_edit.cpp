// The object list's attribute operations: common attributes, and setting, adding and deleting
// attributes on every member.
#include <vector>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/eventcontext.h"
#include "kiv/jbox.h"
#include "kiv/jpatcher.h"
#include "kiv/obex.h"
#include "kiv/patcher.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "objectlist/objectlist_internal.h"

namespace kiv::patcher {
namespace {

// Applies attribute work to all members of an object list: finding the attributes they share, then
// setting, adding or deleting them, along with registration, notification and redrawing. The
// queries collect names into vectors and pass them to the caller through hand_out. The setters
// prefer the installed hooks, which route changes through a controller, and objectlist_setattr and
// objectlist_attr_setvalueof fall back to setting the attribute directly. A null or empty list
// simply gives the loops nothing to do.
std::vector<symbol*> attribute_names(object* o)
{
    t_atom_long n = 0;
    symbol** names = nullptr;
    object_attr_getnames(o, &n, &names);
    std::vector<symbol*> out(names, names + (names ? n : 0));
    sysmem_freeptr(names);
    return out;
}

// Copies the names into a block from sysmem_newptr, which passes to the caller. Both outputs are
// reset first, so no names means success with a null array, and failed memory means -1 with a
// count of 0.
t_kiv_err hand_out(const std::vector<symbol*>& names, t_atom_long* count, symbol*** out)
{
    *count = 0;
    *out = nullptr;
    if (names.empty())
        return 0;
    *out = reinterpret_cast<symbol**>(sysmem_newptr(static_cast<t_ptr_uint>(names.size() * sizeof(symbol*))));
    if (!*out)
        return -1;
    std::copy(names.begin(), names.end(), *out);
    *count = static_cast<t_atom_long>(names.size());
    return 0;
}

// The atoms live only as long as the returned vector, so the caller keeps it until the controller
// call using its data has returned.
std::vector<atom> member_atoms(t_objectlist* x)
{
    std::vector<atom> out;
    for (object* o : members(x)) {
        atom a;
        atom_setobj(&a, o);
        out.push_back(a);
    }
    return out;
}

// A patcher is asked for its own top patcher; any other object is looked up through the patcher
// that holds it.
object* top_patcher_of(object* o)
{
    if (ispatcher(o))
        return reinterpret_cast<object*>(jpatcher_get_toppatcher(reinterpret_cast<t_jpatcher*>(o)));
    return object_top_patcher(o);
}

}  // namespace
}  // namespace kiv::patcher

extern "C" {

t_kiv_err objectlist_getcommonboxattributes(t_objectlist* x, t_atom_long* count, symbol*** names)
{
    using namespace kiv::patcher;
    if (!count || !names)
        return -1;
    const auto m = members(x);
    if (m.empty())
        return hand_out({}, count, names);
    const bool several = m.size() > 1;
    std::vector<symbol*> common;
    // The first member supplies the candidates and their order; a name missing from any other
    // member is dropped. Unique attributes are dropped only when there are several members, as one
    // value cannot serve them all.
    for (symbol* name : attribute_names(m[0])) {
        bool kept = true;
        for (size_t i = several ? 1 : 0; kept && i < m.size(); ++i)
            kept = object_attr_get(m[i], name) && object_attr_inspectable(m[i], name) &&
                   !(several && object_attr_unique(m[i], name));
        if (kept)
            common.push_back(name);
    }
    return hand_out(common, count, names);
}

t_kiv_err objectlist_getcommonobjattributes(t_objectlist* x, t_atom_long* count, symbol*** names)
{
    using namespace kiv::patcher;
    if (!count || !names)
        return -1;
    symbol* classname = objectlist_classname(x);
    // Mixed classes give no names, and neither do lists of patchers. Both count as success with an
    // empty result.
    if (!classname || classname == gensym("jpatcher"))
        return hand_out({}, count, names);
    object* first = objectlist_getfirst(x);
    std::vector<symbol*> inspectable;
    // One class is shared by the list, so the first member's inspectable attributes stand for all.
    for (symbol* name : attribute_names(first))
        if (object_attr_inspectable(first, name))
            inspectable.push_back(name);
    return hand_out(inspectable, count, names);
}

// Each member is registered under "box" and the client attached to it. objectlist_detach must be
// given the same client to undo this.
void objectlist_attach(t_objectlist* x, object* client)
{
    for (object* o : kiv::patcher::members(x))
        object_attach_byptr_register(client, o, gensym("box"));
}

void objectlist_detach(t_objectlist* x, object* client)
{
    for (object* o : kiv::patcher::members(x))
        object_detach_byptr(client, o);
}

void objectlist_notify(t_objectlist* x, symbol* message, void* data)
{
    for (object* o : kiv::patcher::members(x))
        object_notify(o, message, data);
}

void objectlist_redraw(t_objectlist* x)
{
    const t_objectlist_hooks* h = objectlist_hooks();
    static symbol* const s_jpatchline = gensym("jpatchline");
    for (object* o : kiv::patcher::members(x)) {
        // The hook is picked per member, so one list may mix patchers, cords and boxes. Whatever
        // is neither a patcher nor a cord is drawn as a box, and a hook that is not set skips the
        // member.
        void (*draw)(object*) = ispatcher(o) ? h->patcher_redraw
                                : object_classname(o) == s_jpatchline ? h->line_changed
                                                                      : h->box_redraw;
        if (draw)
            draw(o);
    }
}

void objectlist_attr_setvalueof(t_objectlist* x, symbol* attr, t_atom_long ac, atom* av)
{
    using namespace kiv::patcher;
    const t_objectlist_hooks* h = objectlist_hooks();
    for (object* o : members(x)) {
        object* top = top_patcher_of(o);
        // Each member gets its own event context under its own top patcher, since members may sit
        // in different ones. Every begin needs the end below, so nothing in between may leave the
        // loop.
        eventcontext_begin(EVENTCONTEXT_KIND_UNKNOWN, 0, 0, top);
        if (ispatcher(o) && h->controller_setpatcherattr)
            h->controller_setpatcherattr(reinterpret_cast<t_jpatcher*>(o)->controller, attr, ac, av);
        else
            object_attr_setvalueof(o, attr, ac, av);
        eventcontext_end();
    }
}

t_kiv_err objectlist_setattr(t_objectlist* x, symbol* attr, object* controller, t_atom_long ac, atom* av)
{
    using namespace kiv::patcher;
    const t_objectlist_hooks* h = objectlist_hooks();
    std::vector<atom> objects = member_atoms(x);
    const auto count = static_cast<t_atom_long>(objects.size());
    // A single dictionary atom is tried first, because the general hook below would otherwise take
    // it as an ordinary value. The type is checked before the atom is read as an object.
    if (ac == 1 && av && atom_gettype(av) == atomtype_object && h->controller_dictionary_setattr &&
        object_classname(atom_getobj(av)) == gensym("dictionary"))
        return h->controller_dictionary_setattr(controller, attr, static_cast<object*>(atom_getobj(av)), count,
                                                objects.data());
    if (h->controller_setattr)
        return h->controller_setattr(controller, count, objects.data(), attr, 0, ac, av);
    t_kiv_err result = 0;
    // A failure does not stop the loop: the remaining members are still set, and those already
    // changed keep the new value, though the result is -1.
    for (object* o : members(x))
        if (object_attr_setvalueof(o, attr, ac, av) != 0)
            result = -1;
    return result;
}

void objectlist_setinherited(t_objectlist* x, symbol* attr, object* controller, t_atom_long value)
{
    using namespace kiv::patcher;
    const t_objectlist_hooks* h = objectlist_hooks();
    if (!h->controller_setattr)
        return;
    for (object* o : members(x)) {
        // The style map may give a different attribute name for each member, hence one controller
        // call per object. A null name skips the member.
        symbol* name = h->attrname_forstylemap ? h->attrname_forstylemap(o, attr) : attr;
        t_atom_long ac = 0;
        atom* av = nullptr;
        // The member's current value is read and set again unchanged; what differs is the value
        // argument, passed where objectlist_setattr passes 0.
        if (name && object_attr_getvalueof(o, name, &ac, &av) == 0) {
            atom one;
            atom_setobj(&one, o);
            h->controller_setattr(controller, 1, &one, name, value, ac, av);
        }
        sysmem_freeptr(av);
    }
}

void* objectlist_addattr(t_objectlist* x, symbol* name, symbol* type, long flags, long ac, atom* av)
{
    using namespace kiv::patcher;
    atom on;
    atom_setlong(&on, 1);
    for (object* o : members(x)) {
        // Only an attribute that was really added is marked as an instance attribute.
        if (object_addattr_atoms(o, name, type, flags, ac, av) == 0)
            object_attr_addattr_atoms(o, name, gensym("instanceattr"), gensym("long"), 0, 1, &on);
    }
    // The first member's attribute stands for the whole list; an empty list gives null.
    object* first = objectlist_getfirst(x);
    return first ? object_attr_get(first, name) : nullptr;
}

void objectlist_deleteattr(t_objectlist* x, symbol* name)
{
    for (object* o : kiv::patcher::members(x))
        object_deleteattr(o, name);
}

}  // extern "C"
