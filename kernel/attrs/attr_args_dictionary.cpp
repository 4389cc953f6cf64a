// Box dictionaries applied to and checked against an object's attributes, and the clearing
// of dirty marks afterwards.
#include <atomic>
#include <vector>

#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/dictionary.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "objects/app_interfaces.h"
#include "attrs/attr_internal.h"
#include "atoms/atom_internal.h"

namespace {

struct Keys {
    symbol* style = gensym("style");
    symbol* parameter_enable = gensym("parameter_enable");
    symbol* patcher = gensym("#P");
    symbol* parameter_prototype = gensym("##parameter_prototype##");
    symbol* atomarray = gensym("atomarray");
    symbol* empty = gensym("");
};

const Keys& keys()
{
    static const Keys k;
    return k;
}

// The object's attribute of that name when a box dictionary may set it, else null.
void* dictionary_attr(void* x, symbol* name)
{
    auto* attr = static_cast<t_attr*>(object_attr_get(x, name));
    return attr && !(kiv::objects::attr_flags_of(attr) & attrflag_nodictionary) ? attr : nullptr;
}

// Calls fn(key) for every key in the dictionary's order, holding its lock.
template <class Fn>
void for_each_key(t_dictionary* d, Fn fn)
{
    dictionary_transaction_lock(d);
    long n = 0;
    symbol** names = nullptr;
    if (dictionary_getkeys_ordered(d, &n, &names) == 0 && names) {
        for (long i = 0; i < n; ++i)
            fn(names[i]);
        dictionary_freekeys(d, n, names);
    }
    dictionary_transaction_unlock(d);
}

// Sets the attribute from an atom-array entry: the array itself for "atomarray" attributes,
// else its atoms, with string objects turned into symbols (and freed) in place.
void set_from_array(void* x, void* attr, symbol* key, atom* entry)
{
    if (object_attr_getlong(attr, keys().atomarray)) {
        object_attr_setvalueof(x, key, 1, entry);
        return;
    }
    auto* arr = static_cast<t_atomarray*>(entry->a_w.w_obj);
    atomarray_wrlock(arr);
    for (t_atom_long i = 0; i < arr->count; ++i)
        string_toatom(arr->atoms + i);
    std::vector<atom> atoms(arr->atoms, arr->atoms + arr->count);
    atomarray_wrunlock(arr);
    object_attr_setvalueof(x, key, static_cast<long>(atoms.size()), atoms.data());
}

// Sets the attribute from a single atom: a null symbol reads as the empty symbol and a string
// object as the symbol of its text.
void set_from_atom(void* x, symbol* key, atom a)
{
    if (a.a_type == atomtype_symbol && !a.a_w.w_sym)
        atom_setsym(&a, keys().empty);
    else if (atomisstring(&a))
        atom_setsym(&a, atom_getsym(&a));
    object_attr_setvalueof(x, key, 1, &a);
}

}  // namespace

extern "C" {

KIV_EXPORT t_kiv_err attr_dictionary_process(void* x, t_dictionary* d)
{
    if (!x || !d)
        return -2;
    for_each_key(d, [&](symbol* key) {
        if (key == keys().style || key == keys().parameter_enable)
            return;
        void* attr = dictionary_attr(x, key);
        atom a;
        if (!attr || dictionary_getatom(d, key, &a) != 0)
            return;
        if (atomisatomarray(&a))
            set_from_array(x, attr, key, &a);
        else
            set_from_atom(x, key, a);
    });
    kivcore_object_dynamiccolor_postprocess(static_cast<object*>(x), d);
    object_attr_parameter_process(x, d);
    object_attr_cleanall(x);
    return 0;
}

KIV_EXPORT t_kiv_err attr_dictionary_check(void* x, t_dictionary* d)
{
    if (!x || !d)
        return -2;
    for_each_key(d, [&](symbol* key) {
        if (key == keys().patcher || key == keys().parameter_prototype)
            return;
        if (!dictionary_attr(x, key))
            object_error(static_cast<object*>(x), "invalid attribute %s", key->name);
    });
    return 0;
}

KIV_EXPORT t_kiv_err object_attr_parameter_process(void* x, t_dictionary* d)
{
    if (!x || !d)
        return -2;
    symbol* key = keys().parameter_enable;
    if (object_attr_get(x, key) && dictionary_hasentry(d, key))
        dictionary_getattribute(d, key, key, static_cast<object*>(x));
    return 0;
}

KIV_EXPORT t_kiv_err object_attr_cleanall(void* x)
{
    t_atom_long n = 0;
    symbol** names = nullptr;
    if (!x || object_attr_getnames(x, &n, &names) != 0)
        return 0;
    for (t_atom_long i = 0; i < n && names; ++i)
        if (auto* attr = static_cast<t_attr*>(object_attr_get(x, names[i])))
            std::atomic_ref<t_atom_ulong>(attr->flags)
                .fetch_and(~static_cast<t_atom_ulong>(attrflag_dirty), std::memory_order_relaxed);
    if (names)
        sysmem_freeptr(names);
    return 0;
}

}  // extern "C"
