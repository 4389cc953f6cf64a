// array.routepass: an array goes out of the outlet whose comparison value equals its first
// element ("<empty>" matching an empty array), or out of the last outlet. Any number of
// comparison values: the box locks all its outlets itself.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "arrays/array_op.h"
#include "arrays/array_ops.h"
#include "boxes/box_common.h"
#include "common/method_cast.h"
#include "kiv/dictionary.h"
#include "kiv/string.h"
#include "valueobj/string_frame.h"

using kiv::objects::as_method;

namespace kiv::objects::arrays {
namespace {

// Value i is set through inlet i + 1 and answered by outlet i. With k values the box has k + 1
// inlets and k + 1 outlets, the last outlet taking what matches nothing. routepass_atomproc
// replaces values while routepass_bang and routepass_assist read them, so these three take the
// mutex.
struct t_routepass {
    object ob;
    std::vector<atom>* values;  // comparison values, one reference held for each object
    t_systhread_mutex mutex;    // guards the values; taken before the frame's locks
};

kivclass* s_routepass = nullptr;

// Pairs with let_go. Only non-null object atoms carry a reference; numbers and symbols pass
// through untouched.
void hold(const atom& a)
{
    if (a.a_type == atomtype_object && a.a_w.w_obj)
        object_retain(a.a_w.w_obj);
}

void let_go(const atom& a)
{
    if (a.a_type == atomtype_object && a.a_w.w_obj)
        object_release(a.a_w.w_obj);
}

long value_count(const t_routepass* x)
{
    return static_cast<long>(x->values->size());
}

// The arguments become the comparison values, so their number fixes the inlets and outlets for the
// life of the box: three arguments give four of each. Without arguments there is one outlet and
// all input leaves there.
void* routepass_new(symbol*, long ac, atom* av)
{
    auto x = static_cast<t_routepass*>(object_alloc(s_routepass));
    if (!x)
        return nullptr;
    // The vector is held by pointer because object_alloc's block is only cast, so no constructor
    // would run for a member. The max keeps a negative count from forming a backward range.
    x->values = new std::vector<atom>(av, av + std::max(ac, 0L));
    for (const atom& a : *x->values)
        hold(a);
    systhread_mutex_new(&x->mutex, SYSTHREAD_MUTEX_NORMAL);
    arrayobj_setupobject_direct(x, value_count(x) + 1, value_count(x) + 1);
    return x;
}

void routepass_free(t_routepass* x)
{
    for (const atom& a : *x->values)
        let_go(a);
    delete x->values;
    if (x->mutex)
        systhread_mutex_free(x->mutex);
}

// What an incoming first atom is stored as: empty values as their placeholder words.
atom comparison_value(long ac, const atom* av)
{
    atom a;
    if (ac <= 0) {
        atom_setsym(&a, gensym("emptyarray"));
        return a;
    }
    a = av[0];
    // The atom returned still points at the caller's object without a reference of its own, so
    // whoever stores it must call hold.
    void* o = a.a_type == atomtype_object ? a.a_w.w_obj : nullptr;
    symbol* cls = o ? object_classname(o) : nullptr;
    const char* text = cls == gensym("string") ? string_getptr(static_cast<t_string*>(o)) : nullptr;
    if (cls == gensym("string") && (!text || !text[0]))
        atom_setsym(&a, gensym("emptystring"));
    else if (cls == gensym("dictionary") && dictionary_getentrycount(static_cast<t_dictionary*>(o)) == 0)
        atom_setsym(&a, gensym("emptydict"));
    else if (cls == gensym("atomarray") && atomarray_getsize(static_cast<t_atomarray*>(o)) == 0)
        atom_setsym(&a, gensym("emptyarray"));
    return a;
}

// Inlet 0 feeds the array to be routed. The other inlets replace one comparison value with the
// first atom received, ignoring the rest, and trigger no output.
long routepass_atomproc(t_routepass* x, long ac, atom* av, long)
{
    const long inlet = static_cast<long>(proxy_getinlet(x));
    if (inlet == 0)
        return arrayobj_atomproc_default_impl(x, ac, av, 0, 1);
    const atom a = comparison_value(ac, av);
    systhread_mutex_lock(x->mutex);
    if (inlet <= value_count(x)) {
        // Inlet 2 replaces value 1, the one answered by outlet 1.
        atom& slot = (*x->values)[static_cast<size_t>(inlet - 1)];
        // The new object is held before the old one is let go: if both are the same object, the
        // reverse order could free it in between.
        hold(a);
        let_go(slot);
        slot = a;
    }
    systhread_mutex_unlock(x->mutex);
    return 1;
}

// The outlet the input goes to: the first matching value, else the last outlet.
long chosen_outlet(const t_routepass* x, long ac, const atom* av)
{
    const long k = value_count(x);
    for (long i = 0; i < k; ++i) {
        // With values 1, 2, 2 an input starting with 2 goes to outlet 1, since the first match
        // wins, and one starting with 5 goes to outlet 3. The count is tested first because av is
        // null for an empty array.
        const atom& v = (*x->values)[static_cast<size_t>(i)];
        if (ac == 0 ? v.a_type == atomtype_symbol && v.a_w.w_sym == gensym("<empty>")
                    : arrayobj_compare_atoms_complex(&v, av) == 0)
            return i;
    }
    return k;
}

// Copies the input into one chosen outlet value while the locks are held, then sends only that
// outlet. The order is the mutex, the box, the input for reading, then the outlets from left to
// right for writing.
void routepass_bang(t_routepass* x)
{
    systhread_mutex_lock(x->mutex);
    const long k = value_count(x);
    arrayobj_lock_direct(x, nullptr, 0, 0);
    t_arrayobj_inlet* in = arrayobj_inlet_nth(x, 0);
    std::vector<t_arrayobj_outlet*> outs;
    // The bound is inclusive so that outs has k + 1 entries; chosen_outlet may return k, which
    // must index the last one.
    for (long i = 0; i <= k; ++i)
        outs.push_back(arrayobj_outlet_nth(x, i));
    if (in && in->value)
        atomarray_rdlock(in->value);
    for (t_arrayobj_outlet* out : outs)
        if (out && out->value)
            atomarray_wrlock(out->value);
    const long ac = in && in->value ? static_cast<long>(in->value->count) : 0;
    const atom* av = ac > 0 ? in->value->atoms : nullptr;
    t_arrayobj_outlet* target = outs[static_cast<size_t>(chosen_outlet(x, ac, av))];
    if (target && target->value)
        set_value(target->value, ac, av);
    arrayobj_unlock(x, nullptr);
    if (in && in->value)
        atomarray_rdunlock(in->value);
    for (t_arrayobj_outlet* out : outs)
        if (out && out->value)
            atomarray_wrunlock(out->value);
    // The mutex is released before the send, because a patch that feeds the output back into this
    // box comes here again and would wait for a mutex its own thread holds.
    systhread_mutex_unlock(x->mutex);
    if (target)
        outlet_array(target->outlet, target->name);
}

void routepass_assist(t_routepass* x, void*, long m, long a, char* s)
{
    if (m == kAssistInlet) {
        std::snprintf(s, kAssistSize, "array in");
        return;
    }
    systhread_mutex_lock(x->mutex);
    std::string text = "array out if there are no matches";
    if (a >= 0 && a < value_count(x)) {
        // The text is made under the mutex, since routepass_atomproc could otherwise release the
        // object being read. It is copied into a std::string so that the returned buffer can be
        // freed at once.
        char* plain = stringobj_atoms_text(1, &(*x->values)[static_cast<size_t>(a)]);
        text = std::string("array out if comparison matches '") + (plain && plain[0] ? plain : "<invalid>") + "'";
        if (plain)
            sysmem_freeptr(plain);
    }
    systhread_mutex_unlock(x->mutex);
    std::snprintf(s, kAssistSize, "%s", text.c_str());
}

}  // namespace

void routepass_init()
{
    s_routepass = op_class("array.routepass", as_method(routepass_new), as_method(routepass_free),
                           sizeof(t_routepass), 0, 0, as_method(routepass_bang), as_method(routepass_assist),
                           atomtype_gimme);
    class_addmethod(s_routepass, as_method(routepass_atomproc), "atomproc", atomtype_cant, 0);
    op_register(s_routepass, {});
}

}  // namespace kiv::objects::arrays
