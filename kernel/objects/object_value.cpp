// Object queries, copies and values.
#include <cstdio>
#include <cstring>
#include <string>

#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/hashtab.h"
#include "kiv/obex.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "classes/class_internal.h"
#include "classes/method_call.h"
#include "objects/obex_container.h"
#include "objects/obex_internal.h"
#include "classes/object_method_lookup.h"

namespace kiv::objects {

namespace {

symbol* sym_object_clone()
{
    static symbol* s = gensym("object_clone");
    return s;
}

// Whether the object answers the selector; a corrupt object gets the bug line.
bool answers(void* x, symbol* s)
{
    // Null counts as corrupt here, so it gets the bug line too.
    if (object_isnogood(x)) {
        bug("zgetfn (%s): corrupt object", s->name);
        return false;
    }
    return object_lookup_method(x, s) != nullptr;
}

}  // namespace

}  // namespace kiv::objects

using namespace kiv::objects;

extern "C" {

KIV_EXPORT kivclass* object_class(void* x)
{
    if (!x)
        return nullptr;
    // The header points at entry 1 of the message list, and the class is found from there. The
    // magic word is not checked, so x must really be an object.
    return class_from_entry1(static_cast<object*>(x)->message_list);
}

KIV_EXPORT symbol* object_classname(void* x)
{
    kivclass* c = object_class(x);
    // Never null, so callers such as object_getvalueof_default can read the name without a test.
    return c && c->name ? c->name : gensym("");
}

KIV_EXPORT t_atom_long object_classname_compare(void* x, symbol* name)
{
    if (!name)
        return 0;
    return object_classname(x) == name ? 1 : 0;
}

KIV_EXPORT t_atom_long object_isnogood(void* x)
{
    return !x || static_cast<object*>(x)->magic != KIV_OBJECT_MAGIC ? 1 : 0;
}

KIV_EXPORT void object_zero(void*) {}

KIV_EXPORT void* object_clone(void* x)
{
    return object_method(x, sym_object_clone());
}

// Makes a bitwise copy: pointers in the class's own fields end up shared by both objects, so a
// class that owns memory needs its own "object_clone" method.
KIV_EXPORT void* object_clone_generic(void* x)
{
    kivclass* c = object_class(x);
    if (!c)
        return nullptr;
    auto copy = static_cast<char*>(object_alloc(c));
    if (!copy)
        return nullptr;
    auto o = reinterpret_cast<object*>(copy);
    // The copy keeps the obex its allocation gave it (and the inlet-list record holding it).
    void** slot = c->obex_offset > 0 ? reinterpret_cast<void**>(copy + c->obex_offset) : nullptr;
    // Saved before the memcpy, which overwrites the whole instance, header included.
    void* own_obex = slot ? *slot : nullptr;
    void* own_inlets = c->tiny ? nullptr : o->inlets;
    std::memcpy(copy, x, static_cast<std::size_t>(c->instance_size));
    if (slot)
        *slot = own_obex;
    if (!c->tiny) {
        // With an obex offset of 0 the obex hangs off the inlet list, so the copy keeps its own
        // list; otherwise it starts with none. Outlets are cleared so that the copy does not share
        // the original's connections.
        o->inlets = c->obex_offset == 0 ? own_inlets : nullptr;
        o->outlets = nullptr;
    }

    static symbol* s_attributes = gensym("attributes");
    void* attrs = nullptr;
    if (object_obex_lookup(x, s_attributes, &attrs) == 0 && attrs &&
        hashtab_getsize(static_cast<t_hashtab*>(attrs)) > 0) {
        object_obex_enforce(copy);
        object_attrhash_apply(copy, static_cast<t_hashtab*>(attrs));
    }
    return copy;
}

KIV_EXPORT t_atom_long class_clonable(kivclass* c)
{
    if (!c)
        return 0;
    // A class opts out by binding "object_clone" to method_false; any other result, null included,
    // counts as clonable.
    return class_method(c, sym_object_clone()) != as_method(&method_false) ? 1 : 0;
}

KIV_EXPORT t_atom_long object_clonable(void* x)
{
    return x ? class_clonable(object_class(x)) : 0;
}

KIV_EXPORT t_kiv_err object_getvalueof(void* x, t_atom_long* ac, atom** av)
{
    static symbol* s = gensym("getvalueof");
    if (!ac || !av)
        return -2;
    return reinterpret_cast<t_kiv_err>(object_method(x, s, ac, av));
}

KIV_EXPORT t_kiv_err object_setvalueof(void* x, t_atom_long ac, atom* av)
{
    static symbol* s = gensym("setvalueof");
    // An empty list is refused, so a value can't be cleared by passing a count of 0.
    if (!ac || !av)
        return -2;
    auto r = reinterpret_cast<t_kiv_err>(object_method(x, s, reinterpret_cast<void*>(ac), av));
    // Sent whatever the method returned, errors included.
    object_notify(x, s, nullptr);
    return r;
}

KIV_EXPORT t_kiv_err object_getvalueof_ext(void* x, t_atom_long* ac, atom** av, void* extra)
{
    static symbol* s_ext = gensym("getvalueof_ext");
    static symbol* s = gensym("getvalueof");
    if (!ac || !av)
        return -2;
    if (answers(x, s_ext))
        return reinterpret_cast<t_kiv_err>(object_method(x, s_ext, ac, av, extra));
    // Without the extended method the plain one is called, and extra is dropped.
    return reinterpret_cast<t_kiv_err>(object_method(x, s, ac, av));
}

KIV_EXPORT t_kiv_err object_setvalueof_ext(void* x, t_atom_long ac, atom* av, void* extra)
{
    static symbol* s_ext = gensym("setvalueof_ext");
    static symbol* s = gensym("setvalueof");
    if (!ac || !av)
        return -2;
    void* r;
    if (answers(x, s_ext))
        r = object_method(x, s_ext, reinterpret_cast<void*>(ac), av, extra);
    else
        r = object_method(x, s, reinterpret_cast<void*>(ac), av);
    // The notification names "setvalueof" even when the extended method took the value, so
    // receivers have one name to watch for.
    object_notify(x, s, nullptr);
    return reinterpret_cast<t_kiv_err>(r);
}

KIV_EXPORT t_kiv_err object_getvalueof_default(void* x, t_atom_long* ac, atom** av)
{
    if (!ac || !av)
        return -2;
    std::string text = "object (";
    text += object_classname(x)->name;
    text += ")";
    // The fixed parts take 9 characters, so a class name of up to 245 fits whole; one of 246 makes
    // 255, and the cut drops the closing parenthesis.
    if (text.size() > 254)
        text.resize(254);
    // The caller's array is reused only when it has both a count and a pointer. Otherwise one atom
    // is allocated, which the caller then has to free with sysmem_freeptr.
    if (*ac == 0 || !*av) {
        *av = reinterpret_cast<atom*>(sysmem_newptr(sizeof(atom)));
        if (!*av) {
            *ac = 0;
            return -4;
        }
    }
    *ac = 1;
    atom_setsym(*av, gensym(text.c_str()));
    return 0;
}

KIV_EXPORT void* object_dictionaryarg(t_atom_long ac, atom* av)
{
    static symbol* s_dictionary = gensym("dictionary");
    if (ac < 1 || !av || av[0].a_type != atomtype_object)
        return nullptr;
    void* d = av[0].a_w.w_obj;
    // Validity is tested first because the class name is read through the object's header. Only
    // the first atom is looked at, and the pointer is returned without a new reference.
    if (object_isnogood(d) || object_classname(d) != s_dictionary)
        return nullptr;
    return d;
}

}  // extern "C"
