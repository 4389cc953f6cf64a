// Registering a class attribute's default: the defaults attribute "class_attr" of the
// program-wide defaults object, with its label, inspector style, category and value, and the
// factory value kept in the "defaults" class's prototype.
#include <cstdio>
#include <string>

#include "defaults/defaults_internal.h"

#include "classes/method_call.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/core.h"
#include "kiv/locatefile.h"
#include "kiv/obex.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"

namespace kiv::styles::defaults {
namespace {

using kiv::objects::as_method;

// The inspector group of a class's defaults: "Patcher" for the patcher class; else the class's
// icon file when the editing environment finds one, else the class name.
symbol* category_of(symbol* classname)
{
    if (classname == syms().jpatcher)
        return syms().patcher_category;
    // A runtime application skips the file search and goes straight to the class name.
    if (!(kiv_target_flags_get() & KIV_TARGET_RUNTIME_APP)) {
        char name[2048];
        // For class toggle this looks for "toggle.svg", and that file name becomes the category. A
        // name too long for the buffer is cut.
        std::snprintf(name, sizeof name, "%s.svg", classname->name);
        short path = 0;
        t_fourcc type = 0;
        if (locatefile_extended(name, &path, &type, nullptr, 0) == 0)
            return gensym(name);
    }
    return classname;
}

// A null attribute and a missing symbol both give the empty symbol, so callers compare with one
// value and need no null test.
symbol* attr_sym(void* attr, symbol* name)
{
    symbol* s = attr ? object_attr_getsym(attr, name) : nullptr;
    return s ? s : syms().empty;
}

// Updates the symbol where it exists and adds it otherwise, so the same call serves new defaults
// attributes and registered ones.
void set_sym(void* defattr, symbol* name, symbol* value)
{
    if (object_attr_get(defattr, name))
        object_attr_setsym(defattr, name, value);
    else
        object_addattr(defattr, attribute_new_sym(name->name, gensym("symbol"), 0, value));
}

void set_category(void* defattr, symbol* category)
{
    set_sym(defattr, syms().category, category);
    // The extra attribute is added once; registering the class again finds it present.
    if (category == syms().patcher_category && !object_attr_get(defattr, syms().category_first))
        object_addattr(defattr, attribute_new_long("category_first", gensym("long"), 0, 1));
}

// The size of a value for the re-registration check: an atom array's count, else 1.
t_atom_long value_size(const atom* a)
{
    void* o = a && atom_gettype(a) == atomtype_object ? atom_getobj(a) : nullptr;
    if (o && !object_isnogood(o) && object_classname(o) == syms().atomarray)
        return atomarray_getsize(static_cast<t_atomarray*>(o));
    return 1;
}

// Counts in the same way as value_size, so the two can be compared: anything but an atom array is
// 1, however many atoms it holds.
t_atom_long stored_size(void* defattr)
{
    if (t_atomarray* o = value_object(defattr))
        return atomarray_getsize(o);
    return 1;
}

// Updates a default that is already registered while keeping its value where possible. The label
// is filled only if empty, the style follows the class attribute, and the value is replaced only
// when its size differs from the prototype's: an array of 4 against a prototype of 4 stays, an
// array of 3 is replaced.
void refresh(void* defattr, kivclass* c, void* attr, const atom* proto)
{
    if (attr_sym(defattr, syms().label) == syms().empty) {
        // A label "Size" on class toggle becomes "Size (toggle)", with the first part translated.
        const std::string label =
            std::string(symbol_tr(attr_sym(attr, syms().label))->name) + " (" + c->name->name + ")";
        set_sym(defattr, syms().label, gensym(label.c_str()));
    }
    if (attr && object_attr_get(attr, syms().style))
        set_sym(defattr, syms().style, attr_sym(attr, syms().style));
    set_category(defattr, category_of(c->name));
    if (value_size(proto) == stored_size(defattr))
        return;
    // The array has to be freed while the value attribute still leads to it; the attribute is
    // deleted just after.
    if (t_atomarray* old = value_object(defattr))
        object_free(old);
    object_deleteattr(defattr, syms().value);
    object_addattr(defattr, value_attr_new(proto));
}

// Builds the complete defaults attribute without adding it to an object. Class toggle and
// attribute size give the name "toggle_size".
void* make_defattr(kivclass* c, symbol* attrname, void* attr, const atom* proto)
{
    const std::string name = std::string(c->name->name) + "_" + attrname->name;
    // With these accessors, reading or setting the attribute on a defaults object goes through the
    // stored value, and setting it also notifies clients or files the change in a transaction.
    void* defattr = attribute_new(name.c_str(), syms().atom, 0, as_method(&defaults_attr_get),
                                  as_method(&defaults_attr_set));
    if (!defattr)
        return nullptr;
    object_addattr(defattr, value_attr_new(proto));
    symbol* label = attr_sym(attr, syms().label);
    // An empty label stays empty instead of being translated, so a later refresh can recognise it
    // and fill it in.
    set_sym(defattr, syms().label, label == syms().empty ? label : symbol_tr(label));
    set_sym(defattr, syms().style, attr_sym(attr, syms().style));
    // The class and attribute names are copied into every update record, and
    // defaults_class_addattr uses the attribute name as its key.
    set_sym(defattr, syms().classname, c->name);
    set_sym(defattr, syms().attrname, attrname);
    long ac = 0;
    atom* av = nullptr;
    if (attr && object_attr_getvalueof(attr, syms().enumvals, reinterpret_cast<t_atom_long*>(&ac), &av) == 0 &&
        ac > 0)
        object_addattr(defattr, attribute_new_atoms("enumvals", syms().atom, 0, ac, av));
    sysmem_freeptr(av);
    set_category(defattr, category_of(c->name));
    return defattr;
}

// The factory value under the defaults attribute's name (an atom array as a copy).
void store_factory_value(symbol* name, const atom* proto)
{
    t_dictionary* factory = factory_values();
    if (!factory)
        return;
    void* o = atom_gettype(proto) == atomtype_object ? atom_getobj(proto) : nullptr;
    if (o && !object_isnogood(o) && object_classname(o) == syms().atomarray)
        dictionary_appendatomarray(factory, name,
                                   reinterpret_cast<object*>(atomarray_duplicate(static_cast<t_atomarray*>(o))));
    else
        dictionary_appendatom(factory, name, proto);
}

}  // namespace
}  // namespace kiv::styles::defaults

using namespace kiv::styles::defaults;

// Runs each time a class attribute is declared: a known default is refreshed, a new one is built,
// given a factory value and added to the program-wide object. Null arguments or a missing instance
// end it without effect.
extern "C" void defaults_register(kivclass* c, void* attr)
{
    symbol* attrname = attr ? static_cast<t_attr*>(attr)->name : nullptr;
    t_defaults* d = defaults_getinstance();
    if (!c || !attrname || !d)
        return;
    atom proto;
    // Zero stands in when the class prototype has no entry for the attribute.
    atom_setlong(&proto, 0);
    t_dictionary* classproto = dictionary_prototypefromclass(c);
    if (classproto && dictionary_hasentry(classproto, attrname))
        dictionary_getatom(classproto, attrname, &proto);
    // Tested before nodefaultname, so that flag stops a new default but not the refresh of a
    // registered one.
    if (void* existing = defaults_class_attr_get(d, c->name, attrname)) {
        refresh(existing, c, attr, &proto);
        return;
    }
    if (object_attr_getlong(attr, syms().nodefaultname))
        return;
    void* defattr = make_defattr(c, attrname, attr, &proto);
    if (!defattr)
        return;
    // The factory value is stored under the name defaultdefaults later looks up. Only a first
    // registration gets here; a refresh leaves the factory value as it was.
    store_factory_value(static_cast<t_attr*>(defattr)->name, &proto);
    defaults_class_addattr(d, c->name, defattr);
}
