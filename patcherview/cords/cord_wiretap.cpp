// A cord's watchpoint: made, flagged, removed and saved through the cord.
#include "classes/method_call.h"
#include "jpatcher/jpatcher_attr_access.h"
#include "kiv/atom.h"
#include "kiv/jaccess.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/jbox.h"
#include "kiv/jcordgeometry.h"
#include "kiv/jnotify.h"
#include "kiv/jpatchline_gui.h"
#include "kiv/object.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/wiretap.h"

namespace kiv::patcherview {
namespace {

void notify(t_jpatchline* x, const char* what)
{
    jpatcher_linenotify(x->patcher, x, gensym(what));
}

// Makes the watchpoint, or only changes the flags of one already there. The notice differs:
// "addwiretap" for a new one, "linechanged" for an existing one.
void addwiretap(t_jpatchline* x, t_atom_long id, t_atom_long flags)
{
    x->wiretapid = id;
    x->wiretapflags = flags;
    if (x->wiretap) {
        x->wiretapid = wiretap_get_id(x->wiretap);  // an existing watchpoint keeps its id
        wiretap_set_flags(x->wiretap, flags);
        notify(x, "linechanged");
        return;
    }
    // A cord without an outlet or one of its boxes gets no watchpoint and sends no notice, but
    // keeps the id and flags stored above, which get_wiretap_info then reports.
    if (!x->outlet || !x->box1 || !x->box2)
        return;
    x->wiretap = wiretap_new(x->outlet, jbox_getobject(x->box1), jbox_getobject(x->box2), x->inlet,
                             reinterpret_cast<object*>(x->patcher), &x->ob, id, flags);
    if (!x->wiretap)
        return;
    // Read back from the new watchpoint, so the cord holds the id it really has rather than the
    // one asked for.
    x->wiretapid = wiretap_get_id(x->wiretap);
    object_attach_byptr_register(x, x->wiretap, gensym("nobox"));
    notify(x, "addwiretap");
}

void removewiretap(t_jpatchline* x)
{
    x->wiretapid = 0;
    x->wiretapflags = 0;
    if (object* tap = x->wiretap) {
        // Cleared before the detach and the free, so code that runs during them finds no
        // watchpoint on the cord. The detach undoes the registration made in addwiretap.
        x->wiretap = nullptr;
        object_detach_byptr(x, tap);
        wiretap_remove(tap);
        object_free(tap);
    }
    notify(x, "removewiretap");
}

// Unlike removewiretap, this keeps the watchpoint and its id and only sets the flags to 0.
void disablewiretap(t_jpatchline* x)
{
    if (x->wiretap) {
        wiretap_set_flags(x->wiretap, 0);
        x->wiretapflags = 0;
    }
    notify(x, "linechanged");
}

// Saves the values the watchpoint itself holds, not the cord's copies; a cord without one writes
// no keys.
void appendwiretap(t_jpatchline* x, t_dictionary* d)
{
    if (!x->wiretap || !d)
        return;
    dictionary_appendlong(d, gensym("watchpoint_id"), wiretap_get_id(x->wiretap));
    dictionary_appendlong(d, gensym("watchpoint_flags"), wiretap_get_flags(x->wiretap));
}

t_kiv_err get_wiretap_info(t_jpatchline* x, void*, t_atom_long* ac, atom** av)
{
    atom* a = kiv::patcher::answer_atoms(ac, av, 2);
    if (!a)
        return -1;
    atom_setlong(a, x->wiretapid);
    atom_setlong(a + 1, x->wiretapflags);
    return 0;
}

// Takes an id and flags: 5 0 or 0 3 adds or updates, 0 0 removes. Fewer than two atoms change
// nothing and still return 0.
t_kiv_err set_wiretap_info(t_jpatchline* x, void*, t_atom_long ac, atom* av)
{
    if (ac < 2 || !av)
        return 0;
    const t_atom_long id = atom_getlong(av), flags = atom_getlong(av + 1);
    if (id || flags)
        addwiretap(x, id, flags);
    else
        removewiretap(x);
    return 0;
}

}  // namespace

void register_wiretap_methods(kivclass* c)
{
    using kiv::objects::as_method;
    class_replacemethod(c, as_method(&addwiretap), "addwiretap", atomtype_cant, 0);
    class_replacemethod(c, as_method(&removewiretap), "removewiretap", atomtype_cant, 0);
    class_replacemethod(c, as_method(&disablewiretap), "disablewiretap", atomtype_cant, 0);
    class_replacemethod(c, as_method(&appendwiretap), "appendwiretap", atomtype_cant, 0);
    if (void* a = attribute_new("wiretap_info", gensym("long"), 0, as_method(&get_wiretap_info),
                                as_method(&set_wiretap_info)))
        class_addattr(c, a);
}

}  // namespace kiv::patcherview
