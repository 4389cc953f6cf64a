// Adds the editing environment's attributes, transforms and messages to the patcher class.
#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/symbol.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/core.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/jnames.h"
#include "kiv/jpatcher_editor.h"
#include "kiv/jtoolbarmods.h"
#include "kiv/jtree.h"
#include "kiv/jundo.h"
#include "kiv/jviews.h"
#include "kiv/linklist.h"
#include "kiv/translate.h"

extern "C" {
// Extends an existing patcher class with attributes, transforms and messages for editing.
// jpatcher_register_editor is the entry point and binds message names mostly to small adapters,
// which give each handler the signature its message is called with and forward to the function
// doing the work. Progress messages are passed on to the patcher's views through each_view.
// selectbox needs a view as well, but when there is none it leaves an invocation in
// x->viewrequests, to be run against the same handler later.
t_kiv_err jpatcher_attrgetdirty(t_jpatcher* x, void* attr, t_atom_long* ac, atom** av);
t_kiv_err jpatcher_attrsetdirty(t_jpatcher* x, void* attr, t_atom_long ac, atom* av);
}

namespace {

using kiv::objects::as_method;

t_kiv_err exclude_item(t_jpatcher* x, symbol* name)
{
    return jpatcher_excludetoolbaritem(x, name);
}

t_kiv_err include_item(t_jpatcher* x, symbol* name)
{
    return jpatcher_includetoolbaritem(x, name);
}

t_atom_long buildtohandle(t_jpatcher*)
{
    return 0;
}

// A missing list counts as zero views. The size is read once before the loop, and an index that
// yields no view is skipped.
void each_view(t_jpatcher* x, symbol* message, void* a, void* b)
{
    for (t_atom_long i = 0, n = x->views ? linklist_getsize(x->views) : 0; i < n; ++i)
        if (auto* view = static_cast<object*>(linklist_getindex(x->views, i)))
            object_method(view, message, a, b);
}

void startprogress(t_jpatcher* x, object* box, void* value)
{
    each_view(x, gensym("startprogress"), box, value);
}

// Views receive the same two arguments as for startprogress, with null in the place of the value.
void stopprogress(t_jpatcher* x, object* box)
{
    each_view(x, gensym("stopprogress"), box, nullptr);
}

void setundoredopos(t_jpatcher*, double) {}

void contextmenu(t_jpatcher* x, t_atom_long* inout, symbol** items)
{
    jpatcher_contextmenu(x, inout, items);
}

void objectname(t_jpatcher*, symbol*, t_atom_long ac, atom* av)
{
    // The name goes to whatever object this symbol is bound to at the moment, not to a box looked
    // up in x. With no binding, or a first argument that is not a symbol, nothing happens.
    auto* newest = reinterpret_cast<object*>(gensym("g_kiv_newest_box")->binding);
    if (newest && ac > 0 && av && atom_gettype(av) == atomtype_symbol)
        jbox_set_varname(newest, atom_getsym(av));
}

void selectbox(t_jpatcher* x, symbol*, t_atom_long ac, atom* av)
{
    if (ac <= 0 || !av)
        return;
    // A request that waited for the view names its box by a moniker.
    atom named = *av;
    // The translation is made in a copy, so the caller's atom stays as it was. Other atom types go
    // straight to jpatcher_boxfromatom.
    if (atom_gettype(av) == atomtype_object)
        atom_setobj(&named, jpatcher_objectformoniker(x, atom_getobj(av)));
    t_jbox* box = jpatcher_boxfromatom(x, &named);
    if (!box)
        return;
    // The region belongs to the edit box that begineditbox has just opened, so these two calls
    // have to stay in this order.
    if (object* view = jpatcher_getfirstview(x)) {
        atom a[2];
        atom_setobj(a, box);
        object_method_typed(view, gensym("begineditbox"), 1, a, nullptr);
        atom_setlong(a, 0);
        atom_setlong(a + 1, -1);
        object_method_typed(view, gensym("seteditboxhighlightedregion"), 2, a, nullptr);
        return;
    }
    if (!x->viewrequests)
        x->viewrequests = linklist_new();
    atom moniker;
    // The request may wait longer than the box lives, so it holds a moniker and not the box
    // pointer. When it is run, the object branch above turns the moniker back into a box, and a
    // box no longer found ends the request quietly.
    atom_setobj(&moniker, jpatcher_monikerforobject(x, box));
    // If the list or the invocation cannot be made, the request is dropped.
    if (x->viewrequests)
        if (t_invocation* inv = invocation_new(reinterpret_cast<object*>(x), gensym("selectbox"), 1, &moniker))
            linklist_append(x->viewrequests, inv);
}

t_kiv_err boxspan(t_jpatcher* x, object* view, t_atom_long count, atom* boxes, t_rect* out)
{
    return jpatcher_boxspan(x, view, count, boxes, out);
}

void add_attributes(kivclass* c)
{
    // Only a runtime target gives the attribute nonzero flags.
    const long dirtyFlags = (kiv_target_flags_get() & KIV_TARGET_RUNTIME) ? 0x202 : 0;
    class_addattr(c, attribute_new("dirty", gensym("char"), dirtyFlags, as_method(&jpatcher_attrgetdirty),
                                   as_method(&jpatcher_attrsetdirty)));
    class_attr_addattr_parse(c, "dirty", "invisible", gensym("long"), 0, "1");
    // The class may already have this attribute, and then only the label, category and visibility
    // below are applied to it. With no getter, reads come straight from the field, while writes go
    // through the setter so that the status bar and the notification follow.
    if (class_attr_get(c, gensym("toolbarid")) == nullptr)
        class_addattr(c, attr_offset_new("toolbarid", gensym("symbol"), 0, nullptr,
                                         as_method(&jpatcher_attrsettoolbarid), offsetof(t_jpatcher, toolbarid)));
    class_attr_addattr_format(c, "toolbarid", "label", gensym("symbol"), 0, "s", gensym(str_tr("Toolbar ID")));
    class_attr_addattr_format(c, "toolbarid", "category", gensym("symbol"), 0, "s", gensym(str_tr("View")));
    class_attr_addattr_parse(c, "toolbarid", "invisible", gensym("long"), 0, "1");
}

}  // namespace

extern "C" void jpatcher_register_editor(kivclass* c)
{
    // The presence of this one message marks a class that has been through here, so a second call
    // adds nothing twice. It must therefore remain among the messages added below.
    if (!c || class_mess(c, gensym("excludetoolbaritem")))
        return;
    add_attributes(c);
    class_addtransform(c, as_method(&jpatcher_transform_tobpatcher), "transform_tobpatcher", nullptr,
                       "Patcher to Bpatcher", nullptr);
    class_addtransform(c, as_method(&jpatcher_transform_tosubpatcher), "transform_tosubpatcher",
                       "transfprm_subpatcher_enable", "Abstraction to Embedded Subpatcher", nullptr);
    // The spelling has to stay identical to the name handed to class_addtransform above, since the
    // name is all that ties the check to its transform.
    class_addmethod(c, as_method(&jpatcher_transform_tosubpatcher_enable), "transfprm_subpatcher_enable",
                    atomtype_cant, 0);
    // Messages of type atomtype_cant get their arguments unchecked, exactly as the caller passes
    // them, so changing a handler's parameters means changing its callers too. Those of type
    // atomtype_gimme receive the message symbol, a count and an atom array.
    class_addmethod(c, as_method(&exclude_item), "excludetoolbaritem", atomtype_cant, 0);
    class_addmethod(c, as_method(&include_item), "includetoolbaritem", atomtype_cant, 0);
    class_addmethod(c, as_method(&buildtohandle), "buildtohandle", atomtype_cant, 0);
    class_addmethod(c, as_method(&startprogress), "startprogress", atomtype_cant, 0);
    class_addmethod(c, as_method(&stopprogress), "stopprogress", atomtype_cant, 0);
    class_addmethod(c, as_method(&setundoredopos), "setundoredopos", atomtype_float, 0);
    class_addmethod(c, as_method(&contextmenu), "contextmenu", atomtype_cant, 0);
    class_addmethod(c, as_method(&objectname), "objectname", atomtype_gimme, 0);
    class_addmethod(c, as_method(&selectbox), "selectbox", atomtype_gimme, 0);
    class_addmethod(c, as_method(&jpatcher_window), "window", atomtype_gimme, 0);
    class_addmethod(c, as_method(&boxspan), "boxspan", atomtype_cant, 0);
}
