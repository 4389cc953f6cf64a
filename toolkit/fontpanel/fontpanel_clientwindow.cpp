// Windows that are not patcher views become font-panel clients: font attributes kept in each
// window's object extension, "fonttarget" answering the window itself, and the commands that
// show and hide the panel.
#include <string>

#include "classes/method_call.h"
#include "fontpanel/fontpanel_object.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/obex.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace {

using kiv::objects::as_method;

// The getters and setters receive the attribute object, not its name, so the name is asked for by
// message.
symbol* attr_name(void* attr)
{
    return static_cast<symbol*>(object_method(attr, gensym("getname")));
}

// The prefix keeps these values apart from other entries in the window's object extension:
// "fontsize" is stored under "fontpanel_value_fontsize".
symbol* obex_key(symbol* name)
{
    std::string key = "fontpanel_value_";
    key += name->name;
    return gensym(key.c_str());
}

// Shared ending of the getters: copies n atoms into the caller's array and sets the count. When
// the allocation fails it returns -1 and leaves the count as it was.
t_kiv_err answer(const atom* values, long n, t_atom_long* ac, atom** av)
{
    long count = static_cast<long>(*ac);
    char alloc = 0;
    // Room for at least one atom is requested, so an empty answer does not become a request for
    // zero atoms.
    if (atom_alloc_array(n > 0 ? n : 1, &count, av, &alloc) != 0)
        return -1;
    for (long i = 0; i < n; ++i)
        (*av)[i] = values[i];
    *ac = n;
    return 0;
}

// Plain attributes: the atoms last set, none before.
t_kiv_err stored_get(void* x, void* attr, t_atom_long* ac, atom** av)
{
    void* stored = nullptr;
    long n = 0;
    atom* values = nullptr;
    // A value that was not set before leaves n at 0, and the getter then succeeds with an empty
    // answer.
    if (object_obex_lookup(x, obex_key(attr_name(attr)), &stored) == 0 && stored)
        atomarray_getatoms(static_cast<t_atomarray*>(stored), &n, &values);
    return answer(values, n, ac, av);
}

// The first set creates an atom array and stores it under the attribute's key. Later sets replace
// the contents of that same array, so the entry is stored once.
t_kiv_err stored_set(void* x, void* attr, t_atom_long ac, atom* av)
{
    symbol* key = obex_key(attr_name(attr));
    void* stored = nullptr;
    if (object_obex_lookup(x, key, &stored) == 0 && stored)
        return atomarray_setatoms(static_cast<t_atomarray*>(stored), static_cast<long>(ac), av);
    t_atomarray* a = atomarray_new(static_cast<long>(ac), av);
    return a ? object_obex_store(x, key, a) : -1;
}

// A client window is its own single target, so reread_targets gets the window back when it asks
// its client for "fonttarget".
t_kiv_err fonttarget_get(void* x, void*, t_atom_long* ac, atom** av)
{
    atom self;
    atom_setobj(&self, x);
    return answer(&self, 1, ac, av);
}

// setview reads this attribute to decide whether a view that is not a patcher view may become the
// client.
t_kiv_err isclientwindow_get(void*, void*, t_atom_long* ac, atom** av)
{
    atom one;
    atom_setlong(&one, 1);
    return answer(&one, 1, ac, av);
}

// Hands the panel the targets of x together with x as the view, then shows it.
void* showfontpanel(void* x, symbol*, void*, void*, void*)
{
    t_atom_long ac = 0;
    atom* av = nullptr;
    if (object_attr_getvalueof(x, gensym("fonttarget"), &ac, &av) != 0)
        ac = 0;
    object* panel = fontpanel_getinstance();
    // "set" comes before "show" because showing refreshes the panel only when there are targets.
    // The count travels in a pointer-sized argument, and copytargets copies the object pointers,
    // so av can be freed afterwards.
    object_method(panel, gensym("set"), reinterpret_cast<void*>(static_cast<long>(ac)), av, x);
    object_method(panel, gensym("show"));
    sysmem_freeptr(av);
    return reinterpret_cast<void*>(1);
}

void* hidefontpanel(void*, symbol*, void*, void*, void*)
{
    object_method(fontpanel_getinstance(), gensym("hide"));
    return reinterpret_cast<void*>(1);
}

t_atom_long always(void*, symbol*)
{
    return 1;
}

}  // namespace

void fontpanel_clientwindow_initclass(kivclass* c)
{
    if (!c)
        return;
    // One getter and setter pair serves five attributes, because the storage key is built from the
    // name of the attribute being accessed.
    const auto get = as_method(&stored_get);
    const auto set = as_method(&stored_set);
    class_addattr(c, attribute_new("fonttarget", gensym("object"), 2, as_method(&fonttarget_get), nullptr));
    class_addattr(c, attribute_new("fontname", gensym("symbol"), 0, get, set));
    class_addattr(c, attribute_new("fontface", gensym("char"), 0, get, set));
    class_addattr(c, attribute_new("fontsize", gensym("float64"), 0, get, set));
    class_addattr(c, attribute_new("fontcolor", gensym("float64"), 0, get, set));
    class_addattr(c, attribute_new("fontpanel_isclientwindow", gensym("char"), 2, as_method(&isclientwindow_get),
                                   nullptr));
    class_addattr(c, attribute_new("fontpanel_isfixedwidth", gensym("char"), 0, get, set));
    class_addcommand(c, as_method(&showfontpanel), as_method(&always), nullptr, "showfontpanel");
    class_addcommand(c, as_method(&hidefontpanel), as_method(&always), nullptr, "hidefontpanel");
}

// Declares the attributes through which a choice travels: the panel's controls write the name and
// size here, and apply_from_app hands a changed one on to the targets.
void fontpanel_appattributes_initclass(kivclass* c)
{
    if (!c)
        return;
    // Opaque black: the components are 0, 0, 0, 1.
    atom black[4];
    for (int i = 0; i < 4; ++i)
        atom_setfloat(black + i, i == 3 ? 1.0 : 0.0);
    class_addattr(c, attribute_new_obj("activewindow", gensym("object"), 0, nullptr));
    class_addattr(c, attribute_new_sym("fontpanelfontname", gensym("symbol"), 0, gensym("")));
    class_addattr(c, attribute_new_float("fontpanelfontsize", gensym("float64"), 0, 0.0));
    class_addattr(c, attribute_new_long("fontpanelfontface", gensym("char"), 0, 0));
    class_addattr(c, attribute_new_atoms("fontpanelfontcolor", gensym("float64"), 0, 4, black));
}

// Sets the window's font and, when the window is the panel's only target, brings the panel in
// step.
void fontpanel_clientwindow_setfontinfo(object* window, symbol* name, long face, double size)
{
    if (!window)
        return;
    // The attributes are written before the refresh, since platform_update reads them back from
    // the target.
    object_attr_setsym(window, gensym("fontname"), name);
    object_attr_setfloat(window, gensym("fontsize"), size);
    object_attr_setlong(window, gensym("fontface"), face);
    object* panel = fontpanel_getinstance();
    auto* x = reinterpret_cast<kiv::toolkit::fontpanel::t_fontpanel*>(panel);
    // x is null when the panel object could not be made. With other targets selected the panel
    // keeps showing theirs.
    if (x && x->count == 1 && x->targets[0] == window)
        kiv::toolkit::fontpanel::platform_update(x);
}

// Each output may be null when the caller does not want it. A null window leaves the outputs
// untouched, so callers should give them starting values.
void fontpanel_clientwindow_getfontinfo(object* window, symbol** name, double* size, long* face)
{
    if (!window)
        return;
    if (name)
        *name = object_attr_getsym(window, gensym("fontname"));
    if (size)
        *size = object_attr_getfloat(window, gensym("fontsize"));
    if (face)
        *face = static_cast<long>(object_attr_getlong(window, gensym("fontface")));
}
