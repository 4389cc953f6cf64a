// Named arrays as plain atom lists, for receivers that do not take them by name, and the
// kernel's access to the value families.
#include <vector>

#include "kiv/registry.h"
#include "objects/value_object_seam.h"
#include "valueobj/array_box.h"
#include "valueobj/string_box.h"
#include "valueobj/value_atoms.h"
#include "valueobj/valueobj.h"

namespace {

symbol* seam_namefromptr(symbol*, void* x)
{
    return arrayobj_namefromptr(x);
}

void* seam_register(symbol* name_space, void* x, symbol** name)
{
    if (!name)
        return nullptr;
    if (!*name || !(*name)->name[0])
        *name = symbol_unique();
    return object_register(name_space, *name, x);
}

void seam_unregister(symbol*, void* x)
{
    object_unregister(x);
}

const kiv::objects::value_object_seam kSeam{
    arrayobj_toatomlist, stringobj_toatomlist, seam_namefromptr, seam_register, seam_unregister,
};

}  // namespace

namespace kiv::objects {

void value_seam_install()
{
    value_object_seam_set(&kSeam);
}

}  // namespace kiv::objects

namespace kiv::objects {

t_kiv_err cloneatoms_reducing(t_atomarray* x, long* ac, atom** av, std::vector<long>* references)
{
    if (!x || !ac || !av)
        return -1;
    atomarray_rdlock(x);
    const long n = static_cast<long>(x->count);
    atom* block = n > 0 ? reinterpret_cast<atom*>(sysmem_newptr(n * static_cast<long>(sizeof(atom)))) : nullptr;
    if (block) {
        for (long i = 0; i < n; ++i) {
            block[i] = x->atoms[i];
            // Each object is replaced by its own copy; an object that cannot be copied stays
            // the array's, so only its placeholder goes out and nothing of it is freed.
            if (block[i].a_type == atomtype_object && block[i].a_w.w_obj) {
                void* copy = object_clone(block[i].a_w.w_obj);
                if (copy)
                    atom_setobj(&block[i], copy);
                else
                    atom_setsym(&block[i], gensym("<other-object>"));
            }
        }
    }
    atomarray_rdunlock(x);
    if (!block)
        return -1;
    for (long i = 0; i < n; ++i) {
        atom& a = block[i];
        if (a.a_type != atomtype_object || !a.a_w.w_obj)
            continue;
        void* copy = a.a_w.w_obj;
        if (object_classname(copy) == gensym("string"))
            atom_setsym(&a, gensym(string_getptr(static_cast<t_string*>(copy))));
        else if (dictobj_atom_safety_flags(&a, 1) == 0 && a.a_type == atomtype_symbol && references)
            references->push_back(i);
        // A registered copy lives on by the reference taken for its "obj:" name.
        object_free(copy);
    }
    *ac = n;
    *av = block;
    return 0;
}

namespace {

// The value an "obj:" symbol names, or null.
void* named_value(const atom& a)
{
    symbol* ns = nullptr;
    symbol* name = nullptr;
    void* x = nullptr;
    if (a.a_type != atomtype_symbol || reg_object_singlesym_split_resolve(a.a_w.w_sym, &ns, &name, &x) != 0)
        return nullptr;
    return x;
}

}  // namespace

void hold_named_value(const atom& a)
{
    if (void* x = named_value(a))
        object_retain(x);
}

void release_named_value(const atom& a)
{
    if (void* x = named_value(a))
        object_release(x);
}

}  // namespace kiv::objects

extern "C" {

t_kiv_err arrayobj_cloneatoms_reducing(t_atomarray* x, long* ac, atom** av)
{
    return kiv::objects::cloneatoms_reducing(x, ac, av, nullptr);
}

t_kiv_err arrayobj_toatomlist(symbol* name, t_atom_long* ac, atom** av, long* found)
{
    if (found)
        *found = 0;
    t_atomarray* x = arrayobj_findregistered_retain(name);
    if (!x)
        return -1;
    if (found)
        *found = 1;
    long n = 0;
    atom* block = nullptr;
    std::vector<long> references;
    t_kiv_err err = kiv::objects::cloneatoms_reducing(x, &n, &block, &references);
    if (err == 0) {
        size_t next = 0;
        for (long i = 0; i < n; ++i) {
            if (next < references.size() && references[next] == i)
                ++next;
            else
                kiv::objects::hold_named_value(block[i]);
        }
        *ac = n;
        *av = block;
    }
    arrayobj_release(x);
    return err;
}

}  // extern "C"
