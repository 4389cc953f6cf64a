// Creation of objects by class name from atom lists: the typed form and the dictionary
// that dictionary-constructor classes receive.
#include "kiv/objectnew.h"

#include "kiv/atom.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "objects/app_interfaces.h"
#include "classes/dispatch_internal.h"
#include "classes/method_call.h"
#include "objects/object_live.h"

namespace {

struct NewSyms {
    symbol* patcher = gensym("#P");
    symbol* dictionary_binding = gensym("#D");
    symbol* dictionary = gensym("dictionary");
    symbol* typed_new = gensym("new");
    symbol* stdargs = gensym("stdargs");
    symbol* overridden = gensym("getoverriddenprototype");
    symbol* clone = gensym("object_clone");
};

const NewSyms& syms()
{
    static const NewSyms k;
    return k;
}

bool is_dictionary(void* x)
{
    return x && !object_isnogood(x) && object_classname(x) == syms().dictionary;
}

// The constructor entry to call: the class's own, or its typed wrapper for "new" when the
// constructor takes machine arguments.
messlist* constructor_entry(kivclass* c)
{
    messlist* entry = c->constructor;
    if (entry && entry->types[0] == atomtype_cant) {
        if (messlist* wrapper = class_typedwrapper_get(c, syms().typed_new))
            return wrapper;
    }
    return entry;
}

// The dictionary to start from when none was passed in.
t_dictionary* dictionary_for_patcher(void* patcher, kivclass* c)
{
    if (patcher) {
        void* answer = object_method(patcher, syms().overridden, c);
        if (is_dictionary(answer))
            return static_cast<t_dictionary*>(object_clone(answer));
        auto d = static_cast<t_dictionary*>(kivcore_class_cloneprototype(c));
        // Referenced, not owned: freeing the dictionary must leave the patcher alone.
        if (d)
            dictionary_appendobject_flags(d, syms().patcher, static_cast<object*>(patcher), DICTIONARY_FLAG_REFERENCE);
        return d;
    }
    return static_cast<t_dictionary*>(kivcore_class_cloneprototype(c));
}

// Hands the ordinary arguments to the class's "stdargs" and the attribute groups to the
// dictionary.
void apply_remaining_atoms(t_dictionary* d, kivclass* c, t_atom_long ac, atom* av, t_atom_long flags)
{
    method stdargs = class_method(c, syms().stdargs);
    if (stdargs && stdargs != kiv::objects::as_method(&method_false)) {
        t_atom_long count = ac;
        if (!(flags & OBJECT_NEW_FLAG_ALLSTDARGS) && !(c->flags & CLASS_FLAG_DO_NOT_PARSE_ATTR_ARGS))
            count = attr_args_offset(static_cast<short>(ac), av);
        const kiv::objects::method_words words = {d, c->name, reinterpret_cast<void*>(count), av};
        kiv::objects::call_constructor_words(stdargs, words);
    }
    attr_args_dictionary(d, static_cast<short>(ac), av);
}

// Keeps a list within what the 16-bit counts of the attribute-argument layer can take.
t_atom_long clip_short(t_atom_long ac)
{
    return ac > 32767 ? 32767 : ac;
}

}  // namespace

extern "C" {

KIV_EXPORT t_dictionary* object_dictionary_fromnewargs(void* patcher, kivclass* c, t_atom_long ac, atom* av,
                                                       t_atom_long flags, char* made_here)
{
    if (made_here)
        *made_here = 0;
    if (!c)
        return nullptr;
    if (ac < 0 || !av)
        ac = 0;
    bool made = false;
    auto d = static_cast<t_dictionary*>(object_dictionaryarg(ac, av));
    if (d) {
        kivcore_dictionary_copyunique_defaults(d, c);
        ++av;
        --ac;
    } else {
        d = dictionary_for_patcher(patcher, c);
        made = d != nullptr;
    }
    if (!d)
        return nullptr;
    if (ac > 0)
        apply_remaining_atoms(d, c, clip_short(ac), av, flags);
    if (made_here)
        *made_here = made ? 1 : 0;
    return d;
}

KIV_EXPORT void* object_new_typed_flags(symbol* name_space, symbol* classname, t_atom_long ac, atom* av,
                                        t_atom_long flags)
{
    kivclass* c = class_findbyname(name_space, classname);
    if (!c || !c->constructor)
        return nullptr;
    messlist* entry = constructor_entry(c);
    void* receiver = kiv::objects::dispatch_creation_receiver();
    if (!receiver)
        return nullptr;
    if (!(c->flags & CLASS_FLAG_NEWDICTIONARY))
        return typedmess_fun(receiver, entry, classname, ac, av);

    char made = 0;
    t_dictionary* d = object_dictionary_fromnewargs(syms().patcher->binding, c, ac, av, flags, &made);
    if (!d)
        return nullptr;
    const bool ui = (c->flags & CLASS_FLAG_UI) != 0;
    void* earlier = syms().dictionary_binding->binding;
    if (ui)
        syms().dictionary_binding->binding = d;
    atom arg;
    atom_setobj(&arg, d);
    void* made_object = typedmess_fun(receiver, entry, classname, 1, &arg);
    if (ui)
        syms().dictionary_binding->binding = earlier;
    // The constructor may have freed the dictionary; only a live one is released here.
    if (made && kiv::objects::live_object_contains(d) && !object_isnogood(d))
        object_free(d);
    return made_object;
}

KIV_EXPORT void* object_new_typed(symbol* name_space, symbol* classname, t_atom_long ac, atom* av)
{
    return object_new_typed_flags(name_space, classname, ac, av, 0);
}

KIV_EXPORT method my_object_getmethod(void* x, symbol* s)
{
    method m = object_getmethod(x, s);
    return m == kiv::objects::as_method(&method_false) ? nullptr : m;
}

}  // extern "C"
