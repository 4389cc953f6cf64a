// Untyped calls by selector: the words go to the method unchanged. A selector reaches the
// object's own or its class's method, then an attribute accessor, then the object that
// the object's "decorator" names.
#include "kiv/answerword.h"
#include "kiv/class.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "classes/class_internal.h"
#include "classes/dispatch_internal.h"
#include "classes/method_call.h"
#include "classes/object_method_lookup.h"

namespace kiv::objects {

namespace {

// Decorators may name objects that have decorators of their own; a chain longer than
// this (a cycle) ends the dispatch.
constexpr int kMaxDecoratorDepth = 64;

struct DispatchSyms {
    symbol* free = gensym("free");
    symbol* getvalueof = gensym("getvalueof");
    symbol* attr_modified = gensym("attr_modified");
    symbol* decorator = gensym("decorator");
};

const DispatchSyms& syms()
{
    static const DispatchSyms k;
    return k;
}

bool is_method_false(method m)
{
    return m == as_method(&method_false);
}

}  // namespace

messlist* object_lookup_entry(void* x, symbol* s)
{
    if (object_isnogood(x) || !s)
        return nullptr;
    kivclass* c = object_class(x);
    return c ? object_entry_lookup(x, c, s) : nullptr;
}

namespace {

// The words a method that takes an argument list reads: the selector, the count and the atoms,
// and the result atom for the gimmeback form; 0 for other methods.
int list_words(const messlist* e)
{
    switch (e->types[0]) {
    case atomtype_gimme: return 3;
    case atomtype_gimmeback: return 4;
    default: return 0;
    }
}

// Calls an entry's method with the words. A method that answers through a pointer the caller
// left out is reported and not called; a list method given fewer words than its list needs is
// reported and called with the selector and an empty list (and a result atom of its own)
// instead of whatever the missing words would hold.
void* call_entry_words(kivclass* c, messlist* e, void* x, symbol* s, const method_words& words, t_atom_long given)
{
    if (given == kUnknownWordCount)
        return call_method_words(e->method, x, words);
    // A method that answers through a pointer, called without it, is not called at all.
    if (const t_atom_long word = class_method_answerword(c, s, e->method); given < word) {
        bug("%s: method %s answers through the pointer of word %ld, called with %ld words",
            object_classname(x)->name, s->name, static_cast<long>(word), static_cast<long>(given));
        return nullptr;
    }
    const int needed = list_words(e);
    if (given >= needed)
        return call_method_words(e->method, x, words);
    bug("%s: method %s takes an argument list, called with %ld of its %d words", object_classname(x)->name, s->name,
        static_cast<long>(given), needed);
    atom result{};
    if (needed == 4)
        return call_method_gimme_result(e->method, x, s, 0, nullptr, &result);
    return call_method_gimme(e->method, x, s, 0, nullptr);
}

}  // namespace

void* object_method_dispatch(void* x, symbol* s, const method_words& words, t_atom_long given)
{
    if (!s) {
        warn("trying to call NULL method");
        return nullptr;
    }
    for (int depth = 0; depth < kMaxDecoratorDepth; ++depth) {
        auto o = static_cast<object*>(x);
        if (!o || !o->message_list) {
            warn("method %s called on invalid object", s->name);
            return nullptr;
        }
        if (s == syms().free) {
            object_free(x);
            return nullptr;
        }
        if (o->magic != KIV_OBJECT_MAGIC) {
            bug("zgetfn (%s): corrupt object", s->name);
            return nullptr;
        }
        if (!entry1_is_new_style(o->message_list)) {
            // Old-style objects answer from their message list only.
            method m = getfn_shared(o, s);
            return m ? call_method_words(m, x, words) : nullptr;
        }
        kivclass* c = class_from_entry1(o->message_list);
        if (!c)
            return nullptr;
        if (messlist* e = object_entry_lookup(x, c, s))
            return e->method ? call_entry_words(c, e, x, s, words, given) : nullptr;

        void* attr = nullptr;
        t_atom_long isget = 0;
        if (method accessor = object_attr_method(x, s, &attr, &isget)) {
            void* r = call_accessor_words(accessor, x, attr, words);
            if (!isget)
                object_notify(x, syms().attr_modified, attr);
            return r;
        }
        if (messlist* d = object_entry_lookup(x, c, syms().decorator)) {
            void* other = d->method ? call_method_1(d->method, x, s) : nullptr;
            if (!other || other == x)
                return nullptr;
            x = other;
            continue;
        }
        if (s == syms().getvalueof && words[0] && words[1]) {
            return reinterpret_cast<void*>(object_getvalueof_default(x, static_cast<t_atom_long*>(words[0]),
                                                                     static_cast<atom**>(words[1])));
        }
        return nullptr;
    }
    return nullptr;
}

method object_lookup_method(void* x, symbol* s)
{
    messlist* e = object_lookup_entry(x, s);
    if (!e || !e->method || is_method_false(e->method))
        return nullptr;
    return e->method;
}

}  // namespace kiv::objects

using namespace kiv::objects;

extern "C" {

KIV_EXPORT void* object_method_imp(void* x, symbol* s, void* p1, void* p2, void* p3, void* p4,
                                   void* p5, void* p6, void* p7, void* p8)
{
    const method_words words = {p1, p2, p3, p4, p5, p6, p7, p8};
    return object_method_dispatch(x, s, words, kUnknownWordCount);
}

KIV_EXPORT void* object_method_counted(void* x, symbol* s, t_atom_long n, void* p1, void* p2, void* p3, void* p4,
                                       void* p5, void* p6, void* p7, void* p8)
{
    const method_words words = {p1, p2, p3, p4, p5, p6, p7, p8};
    return object_method_dispatch(x, s, words, n);
}

KIV_EXPORT method object_getmethod(void* x, symbol* s)
{
    auto o = static_cast<object*>(x);
    if (!o || !s || !o->message_list)
        return as_method(&method_false);
    if (!entry1_is_new_style(o->message_list)) {
        if (s == syms().free)
            return as_method(&freeobject);
        if (o->magic != KIV_OBJECT_MAGIC) {
            bug("zgetfn (%s): corrupt object", s->name);
            return as_method(&nullfn);
        }
        return getfn_shared(o, s);
    }
    kivclass* c = class_from_entry1(o->message_list);
    if (!c || !c->message_list)
        return as_method(&method_false);
    if (s == syms().free)
        return as_method(&object_free);
    if (messlist* e = class_lookup_entry(c, s); e && !is_method_false(e->method))
        return e->method;
    if (method accessor = object_attr_method(x, s, nullptr, nullptr))
        return accessor;
    if (void* other = object_decorator_target(x, c, s))
        return egetfn(static_cast<object*>(other), s);
    return as_method(&method_false);
}

KIV_EXPORT method object_method_direct_getmethod(object* x, symbol* s)
{
    if (!s) {
        warn("trying to call NULL method");
        return as_method(&nullfn);
    }
    if (!x || !x->message_list) {
        warn("method %s called on invalid object", s->name);
        return as_method(&nullfn);
    }
    if (!entry1_is_new_style(x->message_list)) {
        if (x->magic != KIV_OBJECT_MAGIC) {
            bug("egetfn (%s): corrupt object", s->name);
            return as_method(&nullfn);
        }
        method m = getfn_shared(x, s);
        return m ? m : as_method(&nullfn);
    }
    kivclass* c = class_from_entry1(x->message_list);
    if (!c)
        return as_method(&nullfn);
    if (s == syms().free)
        return mess_freemethod()->method;
    if (messlist* e = object_entry_lookup(x, c, s); e && e->method)
        return e->method;
    if (object_attr_method(x, s, nullptr, nullptr)) {
        warn("not allowed to get attr method %s with object_method_get", s->name);
        return as_method(&nullfn);
    }
    if (object_entry_lookup(x, c, syms().decorator)) {
        if (void* other = object_decorator_target(x, c, s))
            return egetfn(static_cast<object*>(other), s);
        return as_method(&nullfn);
    }
    if (s == syms().getvalueof)
        warn("not allowed to get getvalueof method %s with object_method_get", s->name);
    return as_method(&nullfn);
}

KIV_EXPORT void* object_method_direct_getobject(object* x, symbol* s)
{
    if (!x || !s || !x->message_list || !entry1_is_new_style(x->message_list))
        return x;
    kivclass* c = class_from_entry1(x->message_list);
    if (!c || !object_entry_lookup(x, c, syms().decorator))
        return x;
    if (object_attr_method(x, s, nullptr, nullptr) || object_entry_lookup(x, c, s))
        return x;
    return object_decorator_target(x, c, s);
}

}  // extern "C"
