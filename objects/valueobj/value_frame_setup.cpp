// Set-up, locking and freeing of the value-operator frame.
#include "common/method_cast.h"
#include "valueobj/atom_cache.h"
#include "valueobj/value_frame.h"
#include "valueobj/value_frame_obex.h"
#include "valueobj/value_input.h"
#include "valueobj/valueobj.h"

using kiv::objects::add_method;
using kiv::objects::as_method;
using kiv::objects::frame_class_count;
using kiv::objects::frame_nobox_class;
using kiv::objects::frame_obex_list;
using kiv::objects::frame_obex_mutex;

namespace {

// Builds, locks, sends and frees the frame that value-operator objects carry. Class set-up stores
// the inlet and outlet counts in the class and puts the frame's free function around the class's
// own; object set-up reads the counts back and fills the obex with two lists, a mutex and an atom
// cache. The other functions find these again through the symbols kept here. Locking takes the
// mutex before the arrays, and sending passes on the outlet arrays' registered names.
struct FrameSyms {
    symbol* incount = gensym("arrayobj_incount");
    symbol* outcount = gensym("arrayobj_outcount");
    symbol* freefn = gensym("arrayobj_freefn");
    symbol* inlets = gensym("arrayobj_inlets");
    symbol* outlets = gensym("arrayobj_outlets");
    symbol* lock = gensym("lock");
    // value_input.cpp looks the cache up under the same text; if the two differ, arrayobj_setatoms
    // finds no cache and allocates a block for each message it copies.
    symbol* setatoms_cache = gensym("atomcache_setatoms");
};

// The function-local static puts the gensym calls off until first use instead of running them
// during static initialization.
const FrameSyms& frame_syms()
{
    static const FrameSyms k;
    return k;
}

// The inlet's array is private and never registered, so it is freed outright, unlike an outlet's
// array.
void inlet_free(t_arrayobj_inlet* x)
{
    if (x->proxy)
        object_free(x->proxy);
    if (x->value)
        object_free(x->value);
}

void outlet_free(t_arrayobj_outlet* x)
{
    // Other holders of the registered array keep it (and its name) alive.
    if (x->value)
        object_release(x->value);
}

kivclass* inlet_class()
{
    static kivclass* const c =
        frame_nobox_class("arrayobj_inlet", as_method(inlet_free), sizeof(t_arrayobj_inlet));
    return c;
}

kivclass* outlet_class()
{
    static kivclass* const c =
        frame_nobox_class("arrayobj_outlet", as_method(outlet_free), sizeof(t_arrayobj_outlet));
    return c;
}

// The class's own free function runs first, while the lock and the value lists can still be used.
void arrayobj_freeobject(void* x)
{
    const auto& k = frame_syms();
    kiv::objects::frame_free_object(x, k.freefn, k.lock, k.inlets, k.outlets);
}

void support_init()
{
    static const bool done = [] {
        inlet_class();
        outlet_class();
        kiv::objects::atom_cache_class();
        return true;
    }();
    (void)done;
}

}  // namespace

extern "C" {

void arrayobj_setupclass(kivclass* c, long incount, long outcount, long flags)
{
    if (!c)
        return;
    support_init();
    c->flags |= CLASS_FLAG_VALUE_OBJECT;
    kiv::objects::add_value_input_methods(c, flags);
    kiv::objects::frame_store_count(c, frame_syms().incount, incount);
    kiv::objects::frame_store_count(c, frame_syms().outcount, outcount);
    // The class's free method must be in place before this call, because it is read and saved
    // here. Set up a class only once: a second time, the saved function would be
    // arrayobj_freeobject itself, which would then call itself.
    kiv::objects::frame_wrap_free(c, frame_syms().freefn, as_method(arrayobj_freeobject));
}

void arrayobj_setupobject(void* x)
{
    arrayobj_setupobject_direct(x, frame_class_count(x, frame_syms().incount),
                                frame_class_count(x, frame_syms().outcount));
}

void arrayobj_setupobject_direct(void* x, long incount, long outcount)
{
    // With no inlets and no outlets there is no lock and no cache either; the lookups then give
    // null and arrayobj_lock takes no mutex.
    if (!x || (incount <= 0 && outcount <= 0))
        return;
    support_init();
    // A lock frame holds the first 8 of each; a class that makes more locks the rest itself.
    if (incount > 0) {
        t_linklist* list = linklist_new();
        // Runs from the rightmost inlet down, inserting at the front, so that list position equals
        // inlet index. With incount 3, proxies 2 and 1 are made, inlet 0 gets none, and the list
        // ends as 0, 1, 2.
        for (long n = incount - 1; n >= 0; --n) {
            auto in = static_cast<t_arrayobj_inlet*>(object_alloc(inlet_class()));
            in->owner = static_cast<object*>(x);
            in->index = n;
            in->value = atomarray_new(0, nullptr);
            atomarray_flags(in->value, ATOMARRAY_FLAG_OWNS_OBJECTS | ATOMARRAY_FLAG_LOCKED);
            in->proxy = n > 0 ? proxy_new(x, n, nullptr) : nullptr;
            linklist_insertindex(list, in, 0);
        }
        object_obex_store(x, frame_syms().inlets, list);
    }
    if (outcount > 0) {
        t_linklist* list = linklist_new();
        // Outlets are created right to left, so the last one made, index 0, is the leftmost.
        for (long n = outcount - 1; n >= 0; --n) {
            auto out = static_cast<t_arrayobj_outlet*>(object_alloc(outlet_class()));
            out->owner = static_cast<object*>(x);
            out->index = n;
            symbol* name = nullptr;
            t_atomarray* value = atomarray_new(0, nullptr);
            // Use the returned pointer from here on, not the array passed in; the name comes back
            // through the second argument.
            out->value = arrayobj_register(value, &name);
            if (out->value)
                atomarray_flags(out->value, ATOMARRAY_FLAG_OWNS_OBJECTS | ATOMARRAY_FLAG_LOCKED);
            out->name = name;
            out->outlet = outlet_new(x, nullptr);
            linklist_insertindex(list, out, 0);
        }
        object_obex_store(x, frame_syms().outlets, list);
    }
    t_systhread_mutex m = nullptr;
    systhread_mutex_new(&m, SYSTHREAD_MUTEX_NORMAL);
    // Stored as plain data because a mutex is not an object; frame_free_object removes and frees
    // it explicitly.
    object_obex_storeflags(x, frame_syms().lock, m, HASHTAB_FLAG_DATA);
    object_obex_store(x, frame_syms().setatoms_cache, kiv::objects::atom_cache_new());
}

t_arrayobj_inlet* arrayobj_inlet_nth(void* x, long index)
{
    t_linklist* list = frame_obex_list(x, frame_syms().inlets);
    return list ? static_cast<t_arrayobj_inlet*>(linklist_getindex(list, index)) : nullptr;
}

t_arrayobj_outlet* arrayobj_outlet_nth(void* x, long index)
{
    t_linklist* list = frame_obex_list(x, frame_syms().outlets);
    return list ? static_cast<t_arrayobj_outlet*>(linklist_getindex(list, index)) : nullptr;
}

void arrayobj_lock_direct(void* x, t_atomarray** frame, long incount, long outcount)
{
    if (t_systhread_mutex m = frame_obex_mutex(x, frame_syms().lock))
        systhread_mutex_lock(m);
    // A null frame means the mutex alone, which is how the default store in value_input.cpp uses
    // it.
    if (!frame)
        return;
    // All 16 slots are cleared because arrayobj_unlock treats each non-null slot as a lock to
    // release.
    for (long i = 0; i < kArrayobjFrameSize; ++i)
        frame[i] = nullptr;
    for (long i = 0; i < incount && i < kArrayobjMaxInlets; ++i)
        if (t_arrayobj_inlet* in = arrayobj_inlet_nth(x, i)) {
            atomarray_rdlock(in->value);
            frame[i] = in->value;
        }
    for (long i = 0; i < outcount && i < kArrayobjMaxOutlets; ++i)
        if (t_arrayobj_outlet* out = arrayobj_outlet_nth(x, i)) {
            atomarray_wrlock(out->value);
            // Outlet values start at slot 8, so outlet 2 is found in frame[10].
            frame[kArrayobjMaxInlets + i] = out->value;
        }
}

void arrayobj_lock(void* x, t_atomarray** frame)
{
    arrayobj_lock_direct(x, frame, frame_class_count(x, frame_syms().incount),
                         frame_class_count(x, frame_syms().outcount));
}

// Pass the frame that arrayobj_lock filled, with its slots unchanged: the slot's position alone
// decides whether a read or a write lock is released.
void arrayobj_unlock(void* x, t_atomarray** frame)
{
    if (t_systhread_mutex m = frame_obex_mutex(x, frame_syms().lock))
        systhread_mutex_unlock(m);
    if (!frame)
        return;
    for (long i = 0; i < kArrayobjMaxInlets; ++i)
        if (frame[i])
            atomarray_rdunlock(frame[i]);
    for (long i = kArrayobjMaxInlets; i < kArrayobjFrameSize; ++i)
        if (frame[i])
            atomarray_wrunlock(frame[i]);
}

// Call this after arrayobj_unlock: a receiver that looks the array up by name, as value_array
// does, takes its read lock, while the frame holds the write lock. The count comes from the class,
// so an object set up directly with counts its class did not store sends nothing here.
void arrayobj_outlets_send(void* x)
{
    for (long i = frame_class_count(x, frame_syms().outcount) - 1; i >= 0; --i)
        if (t_arrayobj_outlet* out = arrayobj_outlet_nth(x, i))
            outlet_array(out->outlet, out->name);
}

}  // extern "C"
