// Class prototypes: the default values that new box dictionaries receive.
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/hashtab.h"
#include "kiv/jconvert.h"
#include "kiv/jnewobject.h"
#include "kiv/jpatcher_hooks.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "creation/creation_internal.h"

namespace kiv::patcher {
namespace {

// Fills the class prototype with attribute defaults and gives a dictionary the prototype entries
// it lacks. class_buildprototype writes into the dictionary that dictionary_prototypefromclass
// returns, and the other two entry points read that same dictionary, so it has to run before them
// for the attribute defaults to show up. dictionary_copyunique_defaults packs the target, the
// class and the modern UI state into one struct and hands it through dictionary_funall to a
// callback that decides entry by entry. What the target already holds is kept, so filling it a
// second time adds nothing for keys that are present.
struct CopyUnique {
    t_dictionary* d;
    kivclass* c;
    bool modernui;
};

// The attribute's value of the attribute-attribute, appended under the attribute's name. An
// attribute without the attribute-attribute is passed over before its value is asked for.
bool append_attrattr(void* attr, t_dictionary* proto, symbol* attrname, symbol* which)
{
    t_atom_long ac = 0;
    atom* av = nullptr;
    if (!object_attr_get(attr, which) || object_attr_getvalueof(attr, which, &ac, &av) != 0 || !av)
        return false;
    // An empty value still has its memory freed below but is reported as absent, which lets
    // class_buildprototype go on from "default" to "defaultname".
    const bool any = ac > 0;
    if (any)
        append_value(proto, attrname, ac, av);
    sysmem_freeptr(av);
    return any;
}

// The target gets a clone, so it does not share the object with the prototype. When the object is
// null or cannot be cloned, the error is posted and the key is still entered, holding a null
// object.
void copyunique_object(CopyUnique* cu, symbol* key, void* o)
{
    void* clone = o ? object_clone(o) : nullptr;
    if (!clone)
        error("dictionary_copyunique_defaults_cb: non-clonable entity for key %s; class is %s", key->name,
              o ? object_classname(o)->name : "<NULL>");
    atom a;
    atom_setobj(&a, clone);
    dictionary_appendatom(cu->d, key, &a);
}

// The dictionary gives the rectangle under another name: "rect", or its position or size alone.
bool gives_rectangle(t_dictionary* d, symbol* key)
{
    static symbol* const s_patching = gensym("patching_rect");
    static symbol* const s_presentation = gensym("presentation_rect");
    static symbol* const s_rect = gensym("rect");
    static symbol* const s_patching_position = gensym("patching_position");
    static symbol* const s_patching_size = gensym("patching_size");
    static symbol* const s_presentation_position = gensym("presentation_position");
    static symbol* const s_presentation_size = gensym("presentation_size");
    // For example, a dictionary that holds just "patching_size" gets no "patching_rect" from the
    // prototype, which would bring a second, competing size. "rect" stands in for the patching
    // rectangle alone, not for the presentation one.
    if (key == s_patching)
        return dictionary_hasentry(d, s_rect) || dictionary_hasentry(d, s_patching_position) ||
               dictionary_hasentry(d, s_patching_size);
    if (key == s_presentation)
        return dictionary_hasentry(d, s_presentation_position) || dictionary_hasentry(d, s_presentation_size);
    return false;
}

void dictionary_copyunique_defaults_cb(t_dictionary_entry* entry, void* arg)
{
    auto* cu = static_cast<CopyUnique*>(arg);
    symbol* key = dictionary_entry_getkey(entry);
    if (!key || dictionary_hasentry(cu->d, key) || gives_rectangle(cu->d, key))
        return;
    // Without the modern UI, a non-empty "legacydefault" of the attribute takes the place of the
    // prototype's value. An empty one falls through, and the prototype's value is copied after
    // all.
    if (!cu->modernui) {
        t_atom_long ac = 0;
        atom* av = nullptr;
        static symbol* const s_legacydefault = gensym("legacydefault");
        // Most attributes have no legacy default: passed over before its value is asked for.
        void* attr = class_attr_get(cu->c, key);
        if (attr && object_attr_get(attr, s_legacydefault) &&
            object_attr_getvalueof(attr, s_legacydefault, &ac, &av) == 0 && av) {
            if (ac > 0)
                append_value(cu->d, key, ac, av);
            sysmem_freeptr(av);
            if (ac > 0)
                return;
        }
    }
    atom value;
    dictionary_entry_getvalue(entry, &value);
    if (atom_gettype(&value) != atomtype_object) {
        dictionary_appendatom(cu->d, key, &value);
        return;
    }
    void* o = atom_getobj(&value);
    static symbol* const s_atomarray = gensym("atomarray");
    // An atomarray is unpacked and its atoms are appended with the clone flag, so it does not go
    // through object_clone like the other objects.
    if (o && object_classname(o) == s_atomarray) {
        long ac = 0;
        atom* av = nullptr;
        dictionary_entry_getvalues(entry, &ac, &av);
        dictionary_appendatoms_flags(cu->d, key, ac, av, DICTIONARY_FLAG_CLONE);
        return;
    }
    copyunique_object(cu, key, o);
}

}  // namespace
}  // namespace kiv::patcher

extern "C" {

// Returns 0 on every path, so the result does not tell whether a prototype was filled.
t_kiv_err class_buildprototype(kivclass* c)
{
    using namespace kiv::patcher;
    if (!c || !c->attributes)
        return 0;
    t_dictionary* proto = dictionary_prototypefromclass(c);
    t_atom_long count = 0;
    symbol** names = nullptr;
    if (!proto || hashtab_getkeys(c->attributes, &count, &names) != 0)
        return 0;
    auto register_default = jpatcher_hooks()->defaults_register;
    static symbol* const s_default = gensym("default");
    static symbol* const s_defaultname = gensym("defaultname");
    for (t_atom_long i = 0; i < count; ++i) {
        void* attr = class_attr_get(c, names[i]);
        // The order of the tests matters: "defaultname" is appended only when "default" gave
        // nothing, and the attribute is registered only when its "defaultname" was appended and
        // the hook is set.
        if (attr && !append_attrattr(attr, proto, names[i], s_default) &&
            append_attrattr(attr, proto, names[i], s_defaultname) && register_default)
            register_default(c, names[i]);
    }
    if (names)
        sysmem_freeptr(names);
    return 0;
}

// Without a class or a prototype the result is a new empty dictionary. Read-only is set on the
// clone, so class_buildprototype can still write to the prototype itself.
t_dictionary* class_cloneprototype(kivclass* c)
{
    t_dictionary* proto = c ? dictionary_prototypefromclass(c) : nullptr;
    t_dictionary* out = proto ? dictionary_clone(proto) : dictionary_new();
    if (out)
        dictionary_readonly(out, 1);
    return out;
}

t_kiv_err dictionary_copyunique_defaults(t_dictionary* d, kivclass* c)
{
    using namespace kiv::patcher;
    if (!d || !c)
        return 0;
    t_dictionary* source = nullptr;
    static symbol* const s_overridden = gensym("getoverriddenprototype");
    static symbol* const s_patcher = gensym("#P");
    void* patcher = s_patcher->binding;
    // The patcher bound to "#P" may supply its own prototype for the class. If it has no such
    // method or answers null, the class prototype is used.
    if (patcher && !object_isnogood(patcher) && zgetfn(static_cast<object*>(patcher), s_overridden))
        source = static_cast<t_dictionary*>(object_method(patcher, s_overridden, c));
    if (!source)
        source = dictionary_prototypefromclass(c);
    // A dictionary that is its own source already has all the keys, so there is nothing to copy.
    if (!source || source == d)
        return 0;
    // The UI state is asked for once, so all entries of one copy follow the same rule.
    CopyUnique cu{d, c, jpatcher_dictionary_modernui(nullptr) != 0};
    dictionary_funall(source, dictionary_copyunique_defaults_cb, &cu);
    return 0;
}

}  // extern "C"
