// Untyped calls by selector in their least form: the object's own methods, then its
// class's message list; "free" frees; "getvalueof" falls back to the default answer.
#include <cstring>

#include "kiv/class.h"
#include "kiv/hashtab.h"
#include "kiv/obex.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "objects/class_internal.h"
#include "objects/method_call.h"
#include "objects/object_method_lookup.h"

namespace kiv::objects {

namespace {

bool is_new_style(const messlist* entry1)
{
    // The message_list of an object points at entry 1 of its class's list, so index -1 is the
    // header entry, whose types bytes hold the tag.
    t_uint32 tag = 0;
    std::memcpy(&tag, entry1[-1].types, sizeof tag);
    return tag == CLASS_MESSLIST_HEADER_TAG;
}

messlist* own_entry(void* x, symbol* s)
{
    static symbol* s_methods = gensym("methods");
    void* table = nullptr;
    if (object_obex_lookup(x, s_methods, &table) != 0 || !table)
        return nullptr;
    void* mo = nullptr;
    if (hashtab_lookup(static_cast<t_hashtab*>(table), s, &mo) != 0 || !mo)
        return nullptr;
    // The entry lies inside the method object, so the pointer is good only as long as the object
    // keeps that method.
    return &static_cast<method_object*>(mo)->entry;
}

}  // namespace

messlist* object_lookup_entry(void* x, symbol* s)
{
    if (object_isnogood(x) || !s)
        return nullptr;
    kivclass* c = object_class(x);
    if (!c)
        return nullptr;
    // An object's own method wins over the class's entry for the same selector; without the flag
    // the obex is not searched.
    if (c->flags & CLASS_FLAG_OBJECT_METHODS) {
        if (messlist* e = own_entry(x, s))
            return e;
    }
    return class_lookup_entry(c, s);
}

method object_lookup_method(void* x, symbol* s)
{
    messlist* e = object_lookup_entry(x, s);
    // method_false counts as no method here, whereas object_method_imp works from the entry and
    // would call it.
    if (!e || !e->method || e->method == as_method(&method_false))
        return nullptr;
    return e->method;
}

}  // namespace kiv::objects

using namespace kiv::objects;

extern "C" {

KIV_EXPORT void* object_method_imp(void* x, symbol* s, void* p1, void* p2, void* p3, void* p4,
                                   void* p5, void* p6, void* p7, void* p8)
{
    static symbol* s_free = gensym("free");
    static symbol* s_getvalueof = gensym("getvalueof");
    if (!s) {
        warn("trying to call NULL method");
        return nullptr;
    }
    auto o = static_cast<object*>(x);
    if (!o || !o->message_list) {
        warn("method %s called on invalid object", s->name);
        return nullptr;
    }
    // Handled before any lookup, so a class's own "free" entry is not called from here.
    if (s == s_free) {
        object_free(x);
        return nullptr;
    }
    if (!is_new_style(o->message_list) && object_isnogood(x)) {
        bug("zgetfn (%s): corrupt object", s->name);
        return nullptr;
    }
    const method_words words = {p1, p2, p3, p4, p5, p6, p7, p8};
    if (messlist* e = object_lookup_entry(x, s)) {
        if (e->method)
            return call_method_words(e->method, x, words);
        // An entry without a method ends the call, so "getvalueof" does not fall through to the
        // default answer below.
        return nullptr;
    }
    if (s == s_getvalueof && p1 && p2) {
        // The error code travels back in the pointer-sized result, so the caller has to cast it to
        // an integer.
        return reinterpret_cast<void*>(object_getvalueof_default(x, static_cast<t_atom_long*>(p1),
                                                                 static_cast<atom**>(p2)));
    }
    return nullptr;
}

}  // extern "C"
