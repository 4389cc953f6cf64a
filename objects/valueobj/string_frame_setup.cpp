// Value inlets, value outlets, locking and freeing on the string side of the value frame.
#include "common/method_cast.h"
#include "valueobj/string_frame.h"
#include "valueobj/value_frame.h"
#include "valueobj/value_frame_obex.h"
#include "valueobj/valueobj.h"

using kiv::objects::as_method;
using kiv::objects::frame_class_count;
using kiv::objects::frame_nobox_class;
using kiv::objects::frame_obex_list;
using kiv::objects::frame_obex_mutex;

namespace {

// Gives an object its string inlets and outlets, locks them together and frees them with it. Class
// set-up stores the two counts; object set-up reads them, builds one list of inlets and one of
// outlets, and stores both lists and a mutex in the object under the symbols kept here. The other
// functions find them again through the same symbols. Work on several texts is bracketed by
// stringobj_lock_direct and stringobj_unlock with the same frame, and results are then sent by
// name.
struct StringFrameSyms {
    symbol* incount = gensym("stringobj_incount");
    symbol* outcount = gensym("stringobj_outcount");
    symbol* freefn = gensym("stringobj_freefn");
    symbol* inlets = gensym("stringobj_inlets");
    symbol* outlets = gensym("stringobj_outlets");
    symbol* lock = gensym("lock");
    symbol* bang = gensym("bang");
};

// The symbols are made at the first call and not while the program loads, so gensym runs only once
// frame code is in use.
const StringFrameSyms& string_frame_syms()
{
    static const StringFrameSyms k;
    return k;
}

// An inlet's text is private, so it is freed outright, while an outlet's registered text is only
// released. The leftmost inlet has no proxy.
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

// Made at the first call and reused after that; class set-up calls it so that the class exists
// before any object needs an inlet.
kivclass* string_inlet_class()
{
    static kivclass* const c =
        frame_nobox_class("stringobj_inlet", as_method(string_inlet_free), sizeof(t_stringobj_inlet));
    return c;
}

kivclass* string_outlet_class()
{
    static kivclass* const c =
        frame_nobox_class("stringobj_outlet", as_method(string_outlet_free), sizeof(t_stringobj_outlet));
    return c;
}

// The free function that class set-up wraps around the class's own. The symbols tell
// frame_free_object where the original free function, the mutex and the two lists are stored.
void stringobj_freeobject(void* x)
{
    const auto& k = string_frame_syms();
    kiv::objects::frame_free_object(x, k.freefn, k.lock, k.inlets, k.outlets);
}

}  // namespace

namespace kiv::objects {

// The class extras of the string side (called by stringobj_setupclass).
void string_frame_class_setup(kivclass* c, long incount, long outcount)
{
    string_inlet_class();
    string_outlet_class();
    // The counts are kept on the class, so stringobj_setupobject and stringobj_outlets_send can
    // read them from any of its objects.
    kiv::objects::frame_store_count(c, string_frame_syms().incount, incount);
    kiv::objects::frame_store_count(c, string_frame_syms().outcount, outcount);
    kiv::objects::frame_wrap_free(c, string_frame_syms().freefn, as_method(stringobj_freeobject));
}

}  // namespace kiv::objects

extern "C" {

void stringobj_setupobject(void* x)
{
    const auto& k = string_frame_syms();
    stringobj_setupobject_direct(x, frame_class_count(x, k.incount), frame_class_count(x, k.outcount));
}

void stringobj_setupobject_direct(void* x, long incount, long outcount)
{
    if (!x)
        return;
    if (incount > 0) {
        t_linklist* list = linklist_new();
        // Runs from right to left and inserts at the front, so a count of 3 makes 2, 1, 0 and
        // leaves the list as 0, 1, 2. List position and inlet index therefore agree, which
        // stringobj_inlet_nth relies on.
        for (long n = incount - 1; n >= 0; --n) {
            auto in = static_cast<t_stringobj_inlet*>(object_alloc(string_inlet_class()));
            in->owner = static_cast<object*>(x);
            in->index = n;
            in->value = string_new_lock("");
            // Index 0 is the object's own inlet, so only the others need a proxy.
            in->proxy = n > 0 ? proxy_new(x, n, nullptr) : nullptr;
            linklist_insertindex(list, in, 0);
        }
        object_obex_store(x, string_frame_syms().inlets, list);
    }
    if (outcount > 0) {
        t_linklist* list = linklist_new();
        // The same right-to-left order as for the inlets; here it also decides the order in which
        // the outlets are created.
        for (long n = outcount - 1; n >= 0; --n) {
            auto out = static_cast<t_stringobj_outlet*>(object_alloc(string_outlet_class()));
            out->owner = static_cast<object*>(x);
            out->index = n;
            symbol* name = nullptr;
            // Registration returns the text to keep and writes the name under which receivers find
            // it; both are stored, as sending needs the name and freeing needs the text.
            out->value = stringobj_register(string_new_lock(""), &name);
            out->name = name;
            out->outlet = outlet_new(x, nullptr);
            linklist_insertindex(list, out, 0);
        }
        object_obex_store(x, string_frame_syms().outlets, list);
    }
    t_systhread_mutex m = nullptr;
    systhread_mutex_new(&m, SYSTHREAD_MUTEX_NORMAL);
    // The mutex is not an object, so it is stored with the data flag.
    object_obex_storeflags(x, string_frame_syms().lock, m, HASHTAB_FLAG_DATA);
}

t_stringobj_inlet* stringobj_inlet_nth(void* x, long index)
{
    t_linklist* list = frame_obex_list(x, string_frame_syms().inlets);
    return list ? static_cast<t_stringobj_inlet*>(linklist_getindex(list, index)) : nullptr;
}

t_stringobj_outlet* stringobj_outlet_nth(void* x, long index)
{
    t_linklist* list = frame_obex_list(x, string_frame_syms().outlets);
    return list ? static_cast<t_stringobj_outlet*>(linklist_getindex(list, index)) : nullptr;
}

void stringobj_lock_direct(void* x, t_string** frame, long incount, long outcount)
{
    if (t_systhread_mutex m = frame_obex_mutex(x, string_frame_syms().lock))
        systhread_mutex_lock(m);
    if (!frame)
        return;
    // Cleared first, so that a slot is set only for a text that was really locked;
    // stringobj_unlock skips the null ones.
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
            // Outlet texts sit behind the inlet slots: with 8 inlet slots, outlet 1 lands in slot
            // 9. The slot range later tells stringobj_unlock which kind of lock to release.
            frame[kArrayobjMaxInlets + i] = out->value;
        }
}

// Expects the frame as stringobj_lock_direct filled it, since a slot that isn't null is taken for
// a held lock.
void stringobj_unlock(void* x, t_string** frame)
{
    if (t_systhread_mutex m = frame_obex_mutex(x, string_frame_syms().lock))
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

// Receivers get a name and read the text themselves, so the write locks should be gone by now; a
// receiver would otherwise wait for them.
void stringobj_outlets_send(void* x)
{
    for (long i = frame_class_count(x, string_frame_syms().outcount) - 1; i >= 0; --i)
        if (t_stringobj_outlet* out = stringobj_outlet_nth(x, i))
            outlet_string(out->outlet, out->name);
}

// The inlet is chosen by where the message came in; without such an inlet the text is dropped.
void stringobj_stringproc_default(void* x, const char* text)
{
    const long index = static_cast<long>(proxy_getinlet(x));
    t_stringobj_inlet* in = stringobj_inlet_nth(x, index);
    if (!in || !in->value)
        return;
    t_systhread_mutex m = frame_obex_mutex(x, string_frame_syms().lock);
    if (m)
        systhread_mutex_lock(m);
    string_replace(in->value, text ? text : "");
    // Unlocked before "bang" is called: a bang method that uses stringobj_lock_direct takes this
    // same mutex and would otherwise block on itself.
    if (m)
        systhread_mutex_unlock(m);
    // Text for the other inlets is only stored, and waits for the next message to inlet 0.
    if (index == 0) {
        method bang = object_getmethod(x, string_frame_syms().bang);
        if (bang && bang != reinterpret_cast<method>(method_false))
            object_method(x, string_frame_syms().bang);
    }
}

}  // extern "C"
