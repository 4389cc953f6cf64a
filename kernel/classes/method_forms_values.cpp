// Typed call forms with one plain value or an array of plain values.
#include "kiv/atom.h"
#include "kiv/methodforms.h"
#include "kiv/sysmem.h"
#include "classes/method_forms_internal.h"

using kiv::objects::TypedTarget;

namespace {

// Arrays up to this many values are passed from a buffer on the stack.
constexpr long kStackAtoms = 2048;

// Calls with count atoms, atom i set by set(atom*, vals[i]). Values beyond the stack buffer
// go to a heap block freed after the call; no values (null) pass no atoms.
template <class T, class Set>
t_kiv_err array_form(const TypedTarget& t, long count, const T* vals, Set set)
{
    if (count <= 0 || !vals)
        return t.call(0, nullptr);
    atom local[kStackAtoms];
    atom* av = local;
    if (count > kStackAtoms) {
        av = reinterpret_cast<atom*>(sysmem_newptr(static_cast<t_ptr_uint>(count) * sizeof(atom)));
        if (!av)
            return -4;
    }
    for (long i = 0; i < count; ++i)
        set(av + i, vals[i]);
    const t_kiv_err err = t.call(count, av);
    if (av != local)
        sysmem_freeptr(av);
    return err;
}

void set_char(atom* a, unsigned char v)
{
    atom_setlong(a, v);
}
void set_long(atom* a, t_atom_long v)
{
    atom_setlong(a, v);
}
void set_float(atom* a, float v)
{
    atom_setfloat(a, static_cast<double>(v));
}
void set_double(atom* a, double v)
{
    atom_setfloat(a, v);
}
void set_sym(atom* a, symbol* v)
{
    atom_setsym(a, v);
}
void set_obj(atom* a, void* v)
{
    atom_setobj(a, v);
}

// Calls with one atom made by set(atom*, value).
template <class T, class Set>
t_kiv_err value_form(const TypedTarget& t, T value, Set set)
{
    atom a;
    set(&a, value);
    return t.call(1, &a);
}

}  // namespace

// Both families of one value type: object_method_<name>(x, s, v, rv) dispatching by selector
// and call_method_<name>(fn, x, s, v, rv) calling fn.
#define KIV_VALUE_FORMS(name, T)                                                                    \
    KIV_EXPORT t_kiv_err object_method_##name(void* x, symbol* s, T v, atom* rv)                      \
    {                                                                                               \
        return value_form(TypedTarget{nullptr, x, s, rv}, v, set_##name);                            \
    }                                                                                               \
    KIV_EXPORT t_kiv_err call_method_##name(method fn, void* x, symbol* s, T v, atom* rv)             \
    {                                                                                               \
        return fn ? value_form(TypedTarget{fn, x, s, rv}, v, set_##name) : -2;                       \
    }                                                                                               \
    KIV_EXPORT t_kiv_err object_method_##name##_array(void* x, symbol* s, long count, const T* vals, \
                                                      atom* rv)                                     \
    {                                                                                               \
        return array_form(TypedTarget{nullptr, x, s, rv}, count, vals, set_##name);                  \
    }                                                                                               \
    KIV_EXPORT t_kiv_err call_method_##name##_array(method fn, void* x, symbol* s, long count,       \
                                                    const T* vals, atom* rv)                        \
    {                                                                                               \
        return fn ? array_form(TypedTarget{fn, x, s, rv}, count, vals, set_##name) : -2;             \
    }

extern "C" {

using symbol_ptr = symbol*;
using object_ptr = void*;

KIV_VALUE_FORMS(char, unsigned char)
KIV_VALUE_FORMS(long, t_atom_long)
KIV_VALUE_FORMS(float, float)
KIV_VALUE_FORMS(double, double)
KIV_VALUE_FORMS(sym, symbol_ptr)
KIV_VALUE_FORMS(obj, object_ptr)

}  // extern "C"

#undef KIV_VALUE_FORMS
