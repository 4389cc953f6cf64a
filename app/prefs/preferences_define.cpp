// Declaring preferences: attributes of the application object's class with the
// attribute-attributes that make them preferences and tell the Preferences window how to show
// them.
#include "prefs/preferences.h"

#include "appobject/app_object.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace {

void set_symbol_attrattr(kivclass* c, const char* name, const char* attrattr, const char* value)
{
    atom a;
    atom_setsym(&a, gensym(value));
    class_attr_addattr_atoms(c, name, attrattr, gensym("symbol"), 0, 1, &a);
}

void set_long_attrattr(kivclass* c, const char* name, const char* attrattr, t_atom_long value)
{
    atom a;
    atom_setlong(&a, value);
    class_attr_addattr_atoms(c, name, attrattr, gensym("long"), 0, 1, &a);
}

// Only the address is stored, so what it points to must stay valid for as long as the attribute
// can be read or set.
void set_pointer_attrattr(kivclass* c, const char* name, const char* attrattr, void* value)
{
    atom a;
    atom_setobj(&a, value);
    class_attr_addattr_atoms(c, name, attrattr, gensym("pointer"), 0, 1, &a);
}

void* attr_pointer(void* attr, const char* attrattr)
{
    return attr ? object_attr_getobj(attr, gensym(attrattr)) : nullptr;
}

// Fills the caller's atom when *ac is at least 1 and *av is set; otherwise it allocates one, which
// the caller must free with sysmem_freeptr. An attribute without an option variable reads as 0.
t_kiv_err attr_getoption(object*, void* attr, t_atom_long* ac, atom** av)
{
    auto* option = static_cast<char*>(attr_pointer(attr, "optionpointer"));
    if (!ac || !av)
        return -2;
    if (*ac < 1 || !*av) {
        *av = reinterpret_cast<atom*>(sysmem_newptr(sizeof(atom)));
        if (!*av)
            return -1;
    }
    *ac = 1;
    atom_setlong(*av, option ? *option : 0);
    return 0;
}

using option_notifier = void (*)(void* attr, long value);

// Uses the first atom only and narrows it to a char, so 257 is stored as 1.
t_kiv_err attr_setoption(object*, void* attr, t_atom_long ac, atom* av)
{
    auto* option = static_cast<char*>(attr_pointer(attr, "optionpointer"));
    if (!option || ac < 1 || !av)
        return -1;
    *option = static_cast<char>(atom_getlong(av));
    // Called after the store, so a notifier that reads the variable sees the new value. It is
    // passed the narrowed value, not the atom's.
    if (auto notify = reinterpret_cast<option_notifier>(attr_pointer(attr, "notifier")))
        notify(attr, *option);
    return 0;
}

template <typename F>
method define_method(F* f)
{
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

void* new_attribute(kivclass* c, const char* name, const char* type, long attrflags, method get, method set)
{
    void* attr = attribute_new(name, gensym(type ? type : "long"), attrflags, get, set);
    // When the class refuses the attribute it is still owned here, so it is freed and the caller
    // gets null.
    if (attr && class_addattr(c, attr) != 0) {
        freeobject(attr);
        return nullptr;
    }
    return attr;
}

// Without a variable both accessors stay null and the attribute holds its own value instead of
// mirroring a char.
void* new_option(kivclass* c, const char* name, char* ptr)
{
    return new_attribute(c, name, "char", 0, ptr ? define_method(&attr_getoption) : nullptr,
                         ptr ? define_method(&attr_setoption) : nullptr);
}

}  // namespace

extern "C" {

// Before the application object exists its class is used directly, so preferences can be declared
// that early. The answer may still be null.
kivclass* preferences_class(void)
{
    object* app = kiv::app::app_object();
    return app ? object_class(app) : kiv::app::app_object_class();
}

// Works on an attribute the class already has and does nothing otherwise. Null arguments are
// skipped, so they leave any earlier setting in place.
void preferences_addattrattrs(kivclass* c, const char* name, const char* label, const char* category,
                              const char* style, char* ptr, method notify, long flags)
{
    if (!c || !name || !class_attr_get(c, gensym(name)))
        return;
    if (category)
        set_symbol_attrattr(c, name, "category", category);
    if (label)
        set_symbol_attrattr(c, name, "label", label);
    if (style)
        set_symbol_attrattr(c, name, "style", style);
    if (ptr)
        set_pointer_attrattr(c, name, "optionpointer", ptr);
    if (notify)
        set_pointer_attrattr(c, name, "notifier", reinterpret_cast<void*>(notify));
    // Restoring the file marks a key that nothing had declared as invisible, so a later visible
    // declaration has to reset the mark to 0. An attribute that never had the mark gets none.
    if (flags & PREFERENCES_FLAG_INVISIBLE)
        set_long_attrattr(c, name, "invisible", 1);
    else if (class_attr_attr_get(c, gensym(name), gensym("invisible")))
        set_long_attrattr(c, name, "invisible", 0);
    // This mark decides whether render_attributes writes the attribute to the file and whether a
    // change to it makes the store's watcher queue a save.
    if (!(flags & PREFERENCES_FLAG_DONTSAVE))
        set_long_attrattr(c, name, "save", 1);
}

void* preferences_class_define(kivclass* c, const char* name, const char* type, const char* label, const char* style,
                               const char* category, long attrflags, method get, method set, long flags)
{
    if (!c || !name)
        return nullptr;
    void* attr = new_attribute(c, name, type, attrflags, get, set);
    if (attr)
        preferences_addattrattrs(c, name, label, category, style, nullptr, nullptr, flags);
    return attr;
}

// An attribute that already exists, such as one made while restoring the file, is adopted rather
// than replaced: it keeps its value, and type and attrflags go unused.
void* preferences_define(const char* name, const char* type, const char* label, const char* style,
                         const char* category, long attrflags, method get, method set, long flags)
{
    kivclass* c = preferences_class();
    if (!c || !name)
        return nullptr;
    void* attr = class_attr_get(c, gensym(name));
    if (!attr)
        return preferences_class_define(c, name, type, label, style, category, attrflags, get, set, flags);
    preferences_addattrattrs(c, name, label, category, style, nullptr, nullptr, flags);
    // Declared after the file was read: the setter takes the value the attribute holds now.
    if (set) {
        object* app = kiv::app::app_object();
        t_atom_long ac = 0;
        atom* av = nullptr;
        // The value must be read before the new accessors go in, while the attribute still answers
        // with what it holds itself. The setter is called directly and the atoms are freed
        // afterwards, so it must copy what it wants to keep.
        if (app && object_attr_getvalueof(app, gensym(name), &ac, &av) == 0)
            reinterpret_cast<attr_setter_fn>(reinterpret_cast<void (*)()>(set))(app, attr, ac, av);
        if (av)
            sysmem_freeptr(av);
        object_method(attr, gensym("setmethod"), gensym("set"), set);
    }
    if (get)
        object_method(attr, gensym("setmethod"), gensym("get"), get);
    return attr;
}

void* preferences_class_defineoption(kivclass* c, const char* name, const char* label, const char* category,
                                     char* ptr, method notify, long flags)
{
    if (!c || !name)
        return nullptr;
    // The accessors find the variable through the optionpointer added just below. Until then a
    // read gives 0 and a set fails with -1.
    void* attr = new_option(c, name, ptr);
    if (attr)
        preferences_addattrattrs(c, name, label, category, "onoff", ptr, notify, flags);
    return attr;
}

void* preferences_defineoption(const char* name, const char* label, const char* category, char* ptr, method notify,
                               long flags)
{
    kivclass* c = preferences_class();
    if (!c || !name)
        return nullptr;
    void* attr = class_attr_get(c, gensym(name));
    if (!attr) {
        attr = new_option(c, name, ptr);
        if (attr)
            preferences_addattrattrs(c, name, label, category, "onoff", ptr, notify, flags);
        return attr;
    }
    // Declared after the file was read: the variable takes the value the attribute holds now,
    // and holds it from now on.
    object* app = kiv::app::app_object();
    // Must come before attr_getoption is installed: from then on a read returns *ptr itself, and
    // the restored value would no longer reach the variable. The notifier is not called for this
    // copy.
    if (ptr && app)
        *ptr = static_cast<char>(object_attr_getlong(app, gensym(name)));
    // Adds optionpointer and notifier before the accessors that look them up are switched in.
    preferences_addattrattrs(c, name, label, category, "onoff", ptr, notify, flags);
    if (ptr) {
        object_method(attr, gensym("setmethod"), gensym("get"), define_method(&attr_getoption));
        object_method(attr, gensym("setmethod"), gensym("set"), define_method(&attr_setoption));
    }
    return attr;
}

}  // extern "C"
