// Method lookups behind dispatch: per-object and class methods, typed wrappers, attribute
// accessors, decorators, and the older getfn family.
#include <cstring>

#include "kiv/class.h"
#include "kiv/hashtab.h"
#include "kiv/obex.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "classes/class_internal.h"
#include "classes/dispatch_internal.h"
#include "classes/method_call.h"

namespace kiv::objects {

namespace {

struct LookupSyms {
    symbol* methods = gensym("methods");
    symbol* typedwrapper = gensym("typedwrapper");
    symbol* attributes = gensym("attributes");
    symbol* getmethod = gensym("getmethod");
    symbol* get = gensym("get");
    symbol* set = gensym("set");
    symbol* decorator = gensym("decorator");
};

const LookupSyms& lookup_syms()
{
    static const LookupSyms k;
    return k;
}

// The value stored under the key in a table of the object's obex, or null.
void* obex_table_value(void* x, symbol* table_key, symbol* key)
{
    // A missing table, a missing key and a stored null all come back as null, so callers simply go
    // on to their next source.
    void* table = nullptr;
    if (object_obex_lookup(x, table_key, &table) != 0 || !table)
        return nullptr;
    void* value = nullptr;
    if (hashtab_lookup(static_cast<t_hashtab*>(table), key, &value) != 0)
        return nullptr;
    return value;
}

// The accessor an attribute gives for the kind ("get" or "set").
method attribute_accessor(void* attr, symbol* kind)
{
    // Asks the attribute itself through its "getmethod" method and turns the returned word into a
    // function pointer. Null means that it has no accessor of this kind.
    return method_from_word(object_method(attr, lookup_syms().getmethod, kind));
}

// Scans an old-style message list from the entry the object points at.
messlist* old_style_entry(const object* o, symbol* s)
{
    // The list ends at the entry with a null selector, so that terminator must be present.
    for (messlist* e = o->message_list; e->selector; ++e) {
        if (e->selector == s)
            return e;
    }
    return nullptr;
}

}  // namespace

// An object's own method hides the class's method of the same name. Its entry lies inside the
// method_object, so the pointer is good only while that record exists.
messlist* object_entry_lookup(void* x, kivclass* c, symbol* s)
{
    if (c->flags & CLASS_FLAG_OBJECT_METHODS) {
        if (auto mo = static_cast<method_object*>(obex_table_value(x, lookup_syms().methods, s)))
            return &mo->entry;
    }
    return class_lookup_entry(c, s);
}

// The decorator is itself found through object_entry_lookup, so one added to a single object wins
// over the class's when the class allows object methods.
void* object_decorator_target(void* x, kivclass* c, symbol* s)
{
    messlist* e = object_entry_lookup(x, c, lookup_syms().decorator);
    if (!e || !e->method)
        return nullptr;
    return call_method_1(e->method, x, s);
}

}  // namespace kiv::objects

using namespace kiv::objects;

extern "C" {

// getfn and egetfn return this instead of null, so their callers can call the result without
// testing it and get null back.
KIV_EXPORT void* nullfn(void)
{
    return nullptr;
}

// Finds the method without posting anything. The public variants check the object first, because
// the message list is read here at once. The tag test must precede class_from_entry1: an old-style
// list is only scanned.
method getfn_shared(object* x, symbol* s)
{
    if (!entry1_is_new_style(x->message_list)) {
        messlist* e = old_style_entry(x, s);
        return e ? e->method : nullptr;
    }
    kivclass* c = class_from_entry1(x->message_list);
    if (!c)
        return nullptr;
    if (c->flags & CLASS_FLAG_OBJECT_METHODS) {
        method_object* mo = object_getmethod_object(x, s);
        return mo ? mo->entry.method : nullptr;
    }
    messlist* e = class_lookup_entry(c, s);
    return e ? e->method : nullptr;
}

// Posts an error for a missing method and still returns something callable.
KIV_EXPORT method getfn(object* x, symbol* s)
{
    if (object_isnogood(x)) {
        bug("getfn (%s): corrupt object", selector_name(s));
        return as_method(&nullfn);
    }
    if (method m = getfn_shared(x, s))
        return m;
    object_error(x, "doesn't understand \"%s\"", selector_name(s));
    return as_method(&nullfn);
}

// Null means a valid object without the method; a corrupt object gives nullfn instead, so a
// non-null answer does not prove that the method exists.
KIV_EXPORT method zgetfn(object* x, symbol* s)
{
    if (object_isnogood(x)) {
        bug("zgetfn (%s): corrupt object", selector_name(s));
        return as_method(&nullfn);
    }
    return getfn_shared(x, s);
}

// Like getfn, but silent when the method is missing.
KIV_EXPORT method egetfn(object* x, symbol* s)
{
    if (object_isnogood(x)) {
        bug("egetfn (%s): corrupt object", selector_name(s));
        return as_method(&nullfn);
    }
    method m = getfn_shared(x, s);
    return m ? m : as_method(&nullfn);
}

// Looks in the object's table without testing CLASS_FLAG_OBJECT_METHODS; getfn_shared and
// typedmess_lookup_quiet test it before they call.
KIV_EXPORT method_object* object_getmethod_object(void* x, symbol* s)
{
    if (!x || !s)
        return nullptr;
    if (auto mo = static_cast<method_object*>(obex_table_value(x, lookup_syms().methods, s)))
        return mo;
    kivclass* c = object_class(x);
    return c ? class_getmethod_object(c, s) : nullptr;
}

KIV_EXPORT messlist* class_fastmess(kivclass* c, symbol* s)
{
    return class_lookup_entry(c, s);
}

KIV_EXPORT messlist* class_typedwrapper_get(kivclass* c, symbol* s)
{
    auto table = static_cast<t_hashtab*>(class_extra_lookup(c, lookup_syms().typedwrapper));
    void* entry = nullptr;
    if (!table || !s || hashtab_lookup(table, s, &entry) != 0)
        return nullptr;
    return static_cast<messlist*>(entry);
}

// A wrapper kept on the object comes before the class's, in the same order as the methods they
// wrap.
KIV_EXPORT messlist* object_typedwrapper_get(void* x, symbol* s)
{
    kivclass* c = object_class(x);
    if (!c || !s)
        return nullptr;
    if (c->flags & CLASS_FLAG_OBJECT_METHODS) {
        if (auto e = static_cast<messlist*>(obex_table_value(x, lookup_syms().typedwrapper, s)))
            return e;
    }
    return class_typedwrapper_get(c, s);
}

// Splits the selector into a kind and an attribute name: "getcolor" asks for the "get" accessor of
// "color" and sets *isget to 1, while "color" asks for its "set" accessor. The prefix test looks
// at three letters only, so "getter" is taken as a get of "ter".
KIV_EXPORT method object_attr_method(void* x, symbol* s, void** attr, t_atom_long* isget)
{
    if (isget)
        *isget = 0;
    kivclass* c = object_class(x);
    if (!c || !s || !s->name || (c->flags & CLASS_FLAG_NOATTRIBUTES))
        return nullptr;
    // Reached only after the class and selector tests, so a caller that reads *attr after a null
    // answer must set it beforehand, as typedmess_lookup_quiet does.
    if (attr)
        *attr = nullptr;
    symbol* kind = lookup_syms().set;
    symbol* name = s;
    if (std::strncmp(s->name, "get", 3) == 0) {
        kind = lookup_syms().get;
        name = gensym(s->name + 3);
        if (isget)
            *isget = 1;
    }
    void* found = nullptr;
    if (c->attributes && hashtab_lookup(c->attributes, name, &found) == 0 && found) {
        if (attr)
            *attr = found;
        // A class attribute without this accessor does not end the search: the object's own
        // attributes come next. If they lack the name too, the answer is null although *attr names
        // the class attribute, so callers must test the returned method.
        if (method m = attribute_accessor(found, kind))
            return m;
    }
    found = obex_table_value(x, lookup_syms().attributes, name);
    if (!found)
        return nullptr;
    if (attr)
        *attr = found;
    return attribute_accessor(found, kind);
}

KIV_EXPORT void stdinletinfo(void*, void*, t_atom_long a, char* t)
{
    // For a zero a, *t keeps the value the caller put there.
    if (a != 0 && t)
        *t = 1;
}

}  // extern "C"
