// array.stream and array.tuplewise: a window of the last N elements that passed through, sent
// after every element once it is full. A negative N lets elements enter at the front.
#include <cstddef>
#include <string>
#include <vector>

#include "arrays/array_op.h"
#include "arrays/array_ops.h"
#include "common/method_cast.h"

using kiv::objects::as_method;

namespace kiv::objects::arrays {
namespace {

struct t_stream {
    object ob;
    char tuplewise;
    t_atom_long n;        // window length; its sign chooses the end elements enter
    void* length_proxy;   // inlet 1
    void* report;         // array.stream: 1 when full; array.tuplewise: the output index
    t_atom_long counter;  // array.tuplewise: windows sent since the last "clear"
};

kivclass* s_stream = nullptr;

void* stream_new(symbol* s, long ac, atom* av)
{
    auto x = static_cast<t_stream*>(object_alloc(s_stream));
    if (!x)
        return nullptr;
    x->tuplewise = s == gensym("array.tuplewise") ? 1 : 0;
    x->n = long_arg(ac, av, 0);
    x->report = intout(x);
    arrayobj_setupobject_direct(x, 1, 1);
    x->length_proxy = proxy_new(x, 1, nullptr);
    return x;
}

void stream_free(t_stream* x)
{
    if (x->length_proxy)
        object_free(x->length_proxy);
}

// |N|, also for the most negative N.
size_t window_length(t_atom_long n)
{
    return n < 0 ? static_cast<size_t>(-(n + 1)) + 1 : static_cast<size_t>(n);
}

// What one state of the window sends: array.stream whether it is full, array.tuplewise the
// index of a full window; a full window itself.
struct StreamReport {
    bool full;
    t_atom_long index;
};

StreamReport stream_state(t_stream* x, const FrameLock& f)
{
    const bool full = f.out(0) && static_cast<size_t>(f.out(0)->count) >= window_length(x->n);
    return {full, full && x->tuplewise ? x->counter++ : 0};
}

void stream_send(t_stream* x, const StreamReport& r)
{
    if (!x->tuplewise)
        outlet_int(x->report, r.full ? 1 : 0);
    else if (r.full)
        outlet_int(x->report, r.index);
    if (r.full)
        arrayobj_outlets_send(x);
}

// Moves the first pending element into the window; false when nothing is pending.
bool stream_take(t_stream* x, const FrameLock& f)
{
    t_atomarray* pending = f.in(0);
    t_atomarray* window = f.out(0);
    if (!pending || !window || pending->count == 0)
        return false;
    const atom e = pending->atoms[0];
    const size_t length = window_length(x->n);
    std::vector<atom> w(window->atoms, window->atoms + window->count);
    if (x->n >= 0) {
        w.push_back(e);
        if (w.size() > length)
            w.erase(w.begin(), w.end() - static_cast<std::ptrdiff_t>(length));
    } else {
        w.insert(w.begin(), e);
        w.resize(length < w.size() ? length : w.size());
    }
    set_value(window, static_cast<long>(w.size()), w.data());
    // Pending lets its reference go unless it holds the object once more.
    bool again = false;
    if (e.a_type == atomtype_object && e.a_w.w_obj)
        for (t_atom_long i = 1; i < pending->count && !again; ++i)
            again = pending->atoms[i].a_type == atomtype_object && pending->atoms[i].a_w.w_obj == e.a_w.w_obj;
    atomarray_deleteindex_nolock(pending, 0, again ? 0 : 1);
    return true;
}

void stream_bang(t_stream* x)
{
    FrameLock f(x, 1, 1);
    if (f.count(0) == 0) {
        const StreamReport r = stream_state(x, f);
        f.unlock();
        stream_send(x, r);
        return;
    }
    // The locks are let go around every element's output: new input meanwhile replaces what
    // is still pending and is handled by its own "bang".
    while (stream_take(x, f)) {
        const StreamReport r = stream_state(x, f);
        f.unlock();
        stream_send(x, r);
        f.relock();
    }
}

void stream_clear(t_stream* x)
{
    {
        FrameLock f(x, 1, 1);
        if (f.out(0))
            atomarray_dispose_nolock(f.out(0));
        x->counter = 0;
    }
    // Sent once unlocked, so that a receiver may feed the box again.
    if (!x->tuplewise)
        outlet_int(x->report, 0);
}

void stream_int(t_stream* x, t_atom_long n)
{
    if (proxy_getinlet(x) == 1) {
        arrayobj_lock_direct(x, nullptr, 0, 0);
        x->n = n;
        arrayobj_unlock(x, nullptr);
        stream_clear(x);
        return;
    }
    atom a;
    atom_setlong(&a, n);
    arrayobj_setatoms(x, nullptr, 1, &a, ARRAYOBJ_KIND_INT);
}

void stream_float(t_stream* x, double f)
{
    if (proxy_getinlet(x) == 1) {
        stream_int(x, static_cast<t_atom_long>(f));
        return;
    }
    atom a;
    atom_setfloat(&a, f);
    arrayobj_setatoms(x, nullptr, 1, &a, ARRAYOBJ_KIND_FLOAT);
}

void stream_assist(t_stream* x, void*, long m, long a, char* s)
{
    const std::string report = x->tuplewise ? "0-based output index since the last clear message was received"
                                            : "1 if " + std::to_string(window_length(x->n)) + " elements are defined";
    assist_text(s, m, a, {"array in", "length in"}, {"streamed array out", report});
}

void stream_helpname(t_stream* x, char* s)
{
    helpname(s, x->tuplewise ? "array.tuplewise" : "array.stream");
}

}  // namespace

void stream_init()
{
    s_stream = op_class("array.stream", as_method(stream_new), as_method(stream_free), sizeof(t_stream), 1, 1,
                        as_method(stream_bang), as_method(stream_assist), atomtype_gimme, 0,
                        ARRAYOBJ_OWN_INT | ARRAYOBJ_OWN_FLOAT);
    class_addmethod(s_stream, as_method(stream_int), "int", atomtype_long, 0);
    class_addmethod(s_stream, as_method(stream_float), "float", atomtype_float, 0);
    class_addmethod(s_stream, as_method(stream_clear), "clear", 0);
    class_addmethod(s_stream, as_method(stream_helpname), "helpname", atomtype_cant, 0);
    op_register(s_stream, {"array.tuplewise"});
}

}  // namespace kiv::objects::arrays
