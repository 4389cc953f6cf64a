// Value inlets, value outlets, locking and freeing on the string side of the value frame.
#include <cstdint>

#include "common/method_cast.h"
#include "valueobj/string_frame.h"
#include "valueobj/value_frame.h"
#include "valueobj/valueobj.h"

using kiv::objects::as_method;

namespace {

struct StringFrameSyms {
    symbol* incount = gensym("stringobj_incount");
    symbol* outcount = gensym("stringobj_outcount");
    symbol* freefn = gensym("stringobj_freefn");
    symbol* inlets = gensym("stringobj_inlets");
    symbol* outlets = gensym("stringobj_outlets");
    symbol* lock = gensym("lock");
    symbol* bang = gensym("bang");
};

const StringFrameSyms& string_frame_syms()
{
    static const StringFrameSyms k;
    return k;
}

void string_inlet_free(t_stringobj_inlet* x)
{
    if (x->proxy)
        object_free(x->proxy);
    if (x->value)
        object_free(x->value);
}

void string_outlet_free(t_stringobj_outlet* x)
{
    // Other holders of the registered text keep it (and its name) alive.
    if (x->value)
        stringobj_release(x->value);
}

kivclass* string_nobox_class(const char* name, method free_fn, long size)
{
    kivclass* c = class_new(name, nullptr, free_fn, size, nullptr, 0);
    class_register(gensym("nobox"), c);
    return c;
}

kivclass* string_inlet_class()
{
    static kivclass* const c = string_nobox_class("stringobj_inlet", as_method(string_inlet_free), sizeof(t_stringobj_inlet));
    return c;
}

kivclass* string_outlet_class()
{
    static kivclass* const c = string_nobox_class("stringobj_outlet", as_method(string_outlet_free), sizeof(t_stringobj_outlet));
    return c;
}

long string_class_count(void* x, symbol* key)
{
    kivclass* c = object_class(x);
    return c ? static_cast<long>(reinterpret_cast<std::intptr_t>(class_extra_lookup(c, key))) : 0;
}

t_linklist* string_frame_list(void* x, symbol* key)
{
    void* list = nullptr;
    return object_obex_lookup(x, key, &list) == 0 ? static_cast<t_linklist*>(list) : nullptr;
}

t_systhread_mutex string_frame_mutex(void* x)
{
    void* m = nullptr;
    return object_obex_lookup(x, string_frame_syms().lock, &m) == 0 ? static_cast<t_systhread_mutex>(m) : nullptr;
}

void string_free_list(void* x, symbol* key)
{
    if (t_linklist* list = string_frame_list(x, key)) {
        object_obex_chuck(x, key);
        object_free(list);
    }
}

void stringobj_freeobject(void* x)
{
    kivclass* c = object_class(x);
    if (method own = c ? reinterpret_cast<method>(class_extra_lookup(c, string_frame_syms().freefn)) : nullptr)
        reinterpret_cast<void (*)(void*)>(reinterpret_cast<void (*)()>(own))(x);
    if (t_systhread_mutex m = string_frame_mutex(x)) {
        object_obex_chuck(x, string_frame_syms().lock);
        systhread_mutex_free(m);
    }
    string_free_list(x, string_frame_syms().inlets);
    string_free_list(x, string_frame_syms().outlets);
}

}  // namespace

namespace kiv::objects {

// The class extras of the string side (called by stringobj_setupclass).
void string_frame_class_setup(kivclass* c, long incount, long outcount)
{
    string_inlet_class();
    string_outlet_class();
    if (incount > 0)
        class_extra_store(c, string_frame_syms().incount, reinterpret_cast<void*>(static_cast<std::intptr_t>(incount)));
    if (outcount > 0)
        class_extra_store(c, string_frame_syms().outcount, reinterpret_cast<void*>(static_cast<std::intptr_t>(outcount)));
    class_extra_store(c, string_frame_syms().freefn, reinterpret_cast<void*>(c->free_method));
    c->free_method = as_method(stringobj_freeobject);
}

}  // namespace kiv::objects

extern "C" {

void stringobj_setupobject(void* x)
{
    stringobj_setupobject_direct(x, string_class_count(x, string_frame_syms().incount), string_class_count(x, string_frame_syms().outcount));
}

void stringobj_setupobject_direct(void* x, long incount, long outcount)
{
    if (!x)
        return;
    if (incount > 0) {
        t_linklist* list = linklist_new();
        for (long n = incount - 1; n >= 0; --n) {
            auto in = static_cast<t_stringobj_inlet*>(object_alloc(string_inlet_class()));
            in->owner = static_cast<object*>(x);
            in->index = n;
            in->value = string_new_lock("");
            in->proxy = n > 0 ? proxy_new(x, n, nullptr) : nullptr;
            linklist_insertindex(list, in, 0);
        }
        object_obex_store(x, string_frame_syms().inlets, list);
    }
    if (outcount > 0) {
        t_linklist* list = linklist_new();
        for (long n = outcount - 1; n >= 0; --n) {
            auto out = static_cast<t_stringobj_outlet*>(object_alloc(string_outlet_class()));
            out->owner = static_cast<object*>(x);
            out->index = n;
            symbol* name = nullptr;
            out->value = stringobj_register(string_new_lock(""), &name);
            out->name = name;
            out->outlet = outlet_new(x, nullptr);
            linklist_insertindex(list, out, 0);
        }
        object_obex_store(x, string_frame_syms().outlets, list);
    }
    t_systhread_mutex m = nullptr;
    systhread_mutex_new(&m, SYSTHREAD_MUTEX_NORMAL);
    object_obex_storeflags(x, string_frame_syms().lock, m, HASHTAB_FLAG_DATA);
}

t_stringobj_inlet* stringobj_inlet_nth(void* x, long index)
{
    t_linklist* list = string_frame_list(x, string_frame_syms().inlets);
    return list ? static_cast<t_stringobj_inlet*>(linklist_getindex(list, index)) : nullptr;
}

t_stringobj_outlet* stringobj_outlet_nth(void* x, long index)
{
    t_linklist* list = string_frame_list(x, string_frame_syms().outlets);
    return list ? static_cast<t_stringobj_outlet*>(linklist_getindex(list, index)) : nullptr;
}

void stringobj_lock_direct(void* x, t_string** frame, long incount, long outcount)
{
    if (t_systhread_mutex m = string_frame_mutex(x))
        systhread_mutex_lock(m);
    if (!frame)
        return;
    for (long i = 0; i < kArrayobjFrameSize; ++i)
        frame[i] = nullptr;
    for (long i = 0; i < incount && i < kArrayobjMaxInlets; ++i)
        if (t_stringobj_inlet* in = stringobj_inlet_nth(x, i); in && in->value) {
            string_rdlock(in->value);
            frame[i] = in->value;
        }
    for (long i = 0; i < outcount && i < kArrayobjMaxOutlets; ++i)
        if (t_stringobj_outlet* out = stringobj_outlet_nth(x, i); out && out->value) {
            string_wrlock(out->value);
            frame[kArrayobjMaxInlets + i] = out->value;
        }
}

void stringobj_unlock(void* x, t_string** frame)
{
    if (t_systhread_mutex m = string_frame_mutex(x))
        systhread_mutex_unlock(m);
    if (!frame)
        return;
    for (long i = 0; i < kArrayobjMaxInlets; ++i)
        if (frame[i])
            string_rdunlock(frame[i]);
    for (long i = kArrayobjMaxInlets; i < kArrayobjFrameSize; ++i)
        if (frame[i])
            string_wrunlock(frame[i]);
}

void stringobj_outlets_send(void* x)
{
    for (long i = string_class_count(x, string_frame_syms().outcount) - 1; i >= 0; --i)
        if (t_stringobj_outlet* out = stringobj_outlet_nth(x, i))
            outlet_string(out->outlet, out->name);
}

void stringobj_stringproc_default(void* x, const char* text)
{
    const long index = static_cast<long>(proxy_getinlet(x));
    t_stringobj_inlet* in = stringobj_inlet_nth(x, index);
    if (!in || !in->value)
        return;
    t_systhread_mutex m = string_frame_mutex(x);
    if (m)
        systhread_mutex_lock(m);
    string_replace(in->value, text ? text : "");
    if (m)
        systhread_mutex_unlock(m);
    if (index == 0) {
        method bang = object_getmethod(x, string_frame_syms().bang);
        if (bang && bang != reinterpret_cast<method>(method_false))
            object_method(x, string_frame_syms().bang);
    }
}

}  // extern "C"
