// array.join: the plain texts of an array's elements joined by a separator into one string.
#include <string>
#include <vector>

#include "common/method_cast.h"
#include "strings/string_op.h"
#include "strings/string_ops.h"
#include "valueobj/string_frame.h"
#include "valueobj/value_frame.h"

using kiv::objects::as_method;

namespace kiv::objects::strings {
namespace {

struct t_join {
    object ob;
    t_atomarray* input;        // owns its objects
    t_systhread_mutex mutex;   // guards input; taken after the frame's locks
};

kivclass* s_join = nullptr;

void* join_new()
{
    auto x = static_cast<t_join*>(object_alloc(s_join));
    if (!x)
        return nullptr;
    x->input = atomarray_new(0, nullptr);
    atomarray_flags(x->input, ATOMARRAY_FLAG_OWNS_OBJECTS);
    systhread_mutex_new(&x->mutex, SYSTHREAD_MUTEX_NORMAL);
    stringobj_setupobject_direct(x, 2, 1);
    return x;
}

void join_free(t_join* x)
{
    if (x->input)
        object_free(x->input);
    if (x->mutex)
        systhread_mutex_free(x->mutex);
}

void join_bang(t_join* x)
{
    t_string* frame[kArrayobjFrameSize];
    stringobj_lock_direct(x, frame, 2, 1);
    systhread_mutex_lock(x->mutex);
    const std::string separator = frame[1] && frame[1]->text ? frame[1]->text : "";
    std::string out;
    const long n = static_cast<long>(x->input->count);
    for (long i = 0; i < n; ++i) {
        const std::string text = atoms_text(1, x->input->atoms + i);
        if (text.empty())
            continue;  // adds nothing, not even a separator
        out += text;
        if (i + 1 < n)
            out += separator;
    }
    if (t_string* result = frame[kArrayobjMaxInlets])
        string_replace_nolock(result, out.c_str());
    systhread_mutex_unlock(x->mutex);
    stringobj_unlock(x, frame);
    stringobj_outlets_send(x);
}

// The input takes copies of the atoms, then computes.
void join_take(t_join* x, long ac, const atom* av)
{
    systhread_mutex_lock(x->mutex);
    if (ac > 0)
        atomarray_setatoms_clone(x->input, ac, av);
    else
        atomarray_dispose(x->input);
    systhread_mutex_unlock(x->mutex);
    join_bang(x);
}

// Left inlet: the data to join; right inlet: the separator's text.
long join_atomproc(t_join* x, long ac, atom* av, long kind)
{
    if (proxy_getinlet(x) != 0)
        return stringobj_atomproc_default(x, ac, av, kind);
    join_take(x, ac, av);
    return 0;
}

// A named array at the left inlet gives its elements; at the right inlet it is ignored.
void join_arrayproc(t_join* x, t_atomarray* a)
{
    if (proxy_getinlet(x) != 0 || !a)
        return;
    t_atomarray* copy = atomarray_new(0, nullptr);
    if (!copy)
        return;
    atomarray_flags(copy, ATOMARRAY_FLAG_OWNS_OBJECTS);
    // Copied under the array's lock: it may change meanwhile elsewhere.
    atomarray_rdlock(a);
    atomarray_setatoms_clone(copy, static_cast<long>(a->count), a->atoms);
    atomarray_rdunlock(a);
    systhread_mutex_lock(x->mutex);
    t_atomarray* old = x->input;
    x->input = copy;
    systhread_mutex_unlock(x->mutex);
    object_free(old);
    join_bang(x);
}

void join_clear(t_join* x)
{
    set_inlet_text(x, 1, "");
}

void join_assist(t_join*, void*, long m, long a, char* s)
{
    assist_text(s, m, a, {"array in", "separator string in"}, {"string out"});
}

}  // namespace

void join_init()
{
    s_join = class_new("array.join", as_method(join_new), as_method(join_free), sizeof(t_join), nullptr, 0);
    stringobj_setupclass(s_join, 2, 1, STRINGOBJ_UNSUPPORTED_DICTIONARY);
    class_addmethod(s_join, as_method(join_bang), "bang", 0);
    class_addmethod(s_join, as_method(join_atomproc), "atomproc", atomtype_cant, 0);
    class_addmethod(s_join, as_method(join_arrayproc), "arrayproc", atomtype_cant, 0);
    class_addmethod(s_join, as_method(join_assist), "assist", atomtype_cant, 0);
    class_addmethod(s_join, as_method(join_clear), "clear", 0);
    op_register(s_join, {});
}

}  // namespace kiv::objects::strings
