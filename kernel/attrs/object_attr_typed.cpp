// Object attribute access with plain values: single typed readers and writers, and arrays.
#include <algorithm>

#include "kiv/atom.h"
#include "kiv/sysmem.h"
#include "attrs/attr_internal.h"

using namespace kiv::objects;

namespace {

// Reads the first atom of the value into *out through a one-atom caller array.
bool read_one(void* x, symbol* name, atom* out)
{
    if (!x || !name)
        return false;
    atom local;
    t_atom_long ac = 1;
    atom* av = &local;
    const t_kiv_err err = object_attr_getvalueof(x, name, &ac, &av);
    // Success alone is not enough: a getter may succeed with no atoms, and then *out stays
    // untouched and the caller uses its default.
    const bool ok = err == 0 && ac >= 1 && av;
    if (ok)
        *out = av[0];
    // Runs after the atom was copied out, and on failure too, so a block the getter allocated is
    // released either way.
    if (av && av != &local)
        sysmem_freeptr(av);  // a getter that ignored the caller's array
    return ok;
}

t_kiv_err write_one(void* x, symbol* name, const atom& a)
{
    if (!x || !name)
        return -1;
    // object_attr_setvalueof takes a non-const atom pointer, so it gets a private copy and the
    // caller's atom cannot be changed.
    atom copy = a;
    return object_attr_setvalueof(x, name, 1, &copy);
}

// Reads the whole value, converts at most max atoms with fn and answers the full count.
template <class T, class Convert>
t_atom_long read_array(void* x, symbol* name, t_atom_long max, T* vals, Convert convert)
{
    if (!x || !name || !vals)
        return 0;
    t_atom_long ac = 0;
    atom* av = nullptr;
    if (object_attr_getvalueof(x, name, &ac, &av) != 0) {
        // A getter may have allocated before it failed, so the block is released on this path as
        // well.
        sysmem_freeptr(av);
        return 0;
    }
    // A zero or negative max converts nothing, as does a null array.
    const t_atom_long n = av ? std::min(ac, max) : 0;
    for (t_atom_long i = 0; i < n; ++i)
        vals[i] = convert(av + i);
    sysmem_freeptr(av);
    // The result may exceed what was written: with five atoms and a max of 3, three entries are
    // filled and 5 is returned. Callers must limit their loops to the smaller of the result and
    // max.
    return ac;
}

// Builds count atoms with fn (in a 256-atom buffer, or a block beyond that) and writes them.
template <class T, class Make>
t_kiv_err write_array(void* x, symbol* name, t_atom_long count, const T* vals, Make make)
{
    // vals must be non-null even for a count of 0; an empty value needs some valid pointer.
    if (!x || !name || !vals)
        return -1;
    // A negative count is treated as 0 and writes an empty value instead of failing.
    if (count < 0)
        count = 0;
    atom local[kAttrFilterAtoms] = {};
    atom* av = atom_dynamic_start(local, kAttrFilterAtoms, static_cast<long>(count));
    // Out of memory has its own code, -4, apart from the -1 for bad arguments.
    if (!av)
        return -4;
    for (t_atom_long i = 0; i < count; ++i)
        make(av + i, vals[i]);
    const t_kiv_err r = object_attr_setvalueof(x, name, count, av);
    // Takes both pointers, because av is either the local buffer or a separate block that has to
    // be released.
    atom_dynamic_end(local, av);
    return r;
}

}  // namespace

extern "C" {

// A missing or empty attribute gives 0, the same as a stored 0, so callers that care must check
// for the attribute first. x may itself be an attribute: the switch code reads
// attribute-attributes this way.
KIV_EXPORT t_atom_long object_attr_getlong(void* x, symbol* name)
{
    atom a;
    return read_one(x, name, &a) ? atom_getlong(&a) : 0;
}

KIV_EXPORT char object_attr_getchar(void* x, symbol* name)
{
    atom a;
    // Keeps the low byte only, so a stored 300 reads as 44.
    return read_one(x, name, &a) ? static_cast<char>(atom_getlong(&a) & 0xFF) : 0;
}

KIV_EXPORT t_atom_float object_attr_getfloat(void* x, symbol* name)
{
    atom a;
    return read_one(x, name, &a) ? atom_getfloat(&a) : 0.0;
}

// Null stands for a failed read here, as it does in object_attr_getobj.
KIV_EXPORT symbol* object_attr_getsym(void* x, symbol* name)
{
    atom a;
    return read_one(x, name, &a) ? atom_getsym(&a) : nullptr;
}

KIV_EXPORT void* object_attr_getobj(void* x, symbol* name)
{
    atom a;
    return read_one(x, name, &a) ? atom_getobj(&a) : nullptr;
}

KIV_EXPORT t_kiv_err object_attr_setlong(void* x, symbol* name, t_atom_long value)
{
    atom a;
    atom_setlong(&a, value);
    return write_one(x, name, a);
}

KIV_EXPORT t_kiv_err object_attr_setchar(void* x, symbol* name, char value)
{
    atom a;
    // Going through signed char gives the same number whether plain char is signed or not: byte
    // 0xC8 is stored as -56. object_attr_getchar masks it back to the same byte.
    atom_setlong(&a, static_cast<signed char>(value));
    return write_one(x, name, a);
}

KIV_EXPORT t_kiv_err object_attr_setfloat(void* x, symbol* name, t_atom_float value)
{
    atom a;
    atom_setfloat(&a, value);
    return write_one(x, name, a);
}

KIV_EXPORT t_kiv_err object_attr_setsym(void* x, symbol* name, symbol* value)
{
    atom a;
    atom_setsym(&a, value);
    return write_one(x, name, a);
}

KIV_EXPORT t_kiv_err object_attr_setobj(void* x, symbol* name, void* value)
{
    atom a;
    atom_setobj(&a, value);
    return write_one(x, name, a);
}

KIV_EXPORT t_atom_long object_attr_getlong_array(void* x, symbol* name, t_atom_long max, t_atom_long* vals)
{
    return read_array(x, name, max, vals, [](const atom* a) { return atom_getlong(a); });
}

// Each atom is cut to its low byte, so -56 is delivered as 200 and 256 as 0.
KIV_EXPORT t_atom_long object_attr_getchar_array(void* x, symbol* name, t_atom_long max, unsigned char* vals)
{
    return read_array(x, name, max, vals,
                      [](const atom* a) { return static_cast<unsigned char>(atom_getlong(a) & 0xFF); });
}

KIV_EXPORT t_atom_long object_attr_getfloat_array(void* x, symbol* name, t_atom_long max, float* vals)
{
    // Narrows each value to float, so digits beyond float precision are lost;
    // object_attr_getdouble_array reads without that step.
    return read_array(x, name, max, vals, [](const atom* a) { return static_cast<float>(atom_getfloat(a)); });
}

KIV_EXPORT t_atom_long object_attr_getdouble_array(void* x, symbol* name, t_atom_long max, double* vals)
{
    return read_array(x, name, max, vals, [](const atom* a) { return atom_getfloat(a); });
}

KIV_EXPORT t_atom_long object_attr_getsym_array(void* x, symbol* name, t_atom_long max, symbol** vals)
{
    return read_array(x, name, max, vals, [](const atom* a) { return atom_getsym(a); });
}

KIV_EXPORT t_kiv_err object_attr_setlong_array(void* x, symbol* name, t_atom_long count, const t_atom_long* vals)
{
    return write_array(x, name, count, vals, [](atom* a, t_atom_long v) { atom_setlong(a, v); });
}

KIV_EXPORT t_kiv_err object_attr_setchar_array(void* x, symbol* name, t_atom_long count,
                                               const unsigned char* vals)
{
    // The bytes are unsigned, so 0xC8 is stored as 200, where object_attr_setchar stores -56. Both
    // come back as the same byte through the char readers, but object_attr_getlong shows the
    // difference.
    return write_array(x, name, count, vals, [](atom* a, unsigned char v) { atom_setlong(a, v); });
}

KIV_EXPORT t_kiv_err object_attr_setfloat_array(void* x, symbol* name, t_atom_long count, const float* vals)
{
    return write_array(x, name, count, vals, [](atom* a, float v) { atom_setfloat(a, v); });
}

KIV_EXPORT t_kiv_err object_attr_setdouble_array(void* x, symbol* name, t_atom_long count, const double* vals)
{
    return write_array(x, name, count, vals, [](atom* a, double v) { atom_setfloat(a, v); });
}

// The array holds symbol pointers, and these go into the atoms as they are, without copying any
// names.
KIV_EXPORT t_kiv_err object_attr_setsym_array(void* x, symbol* name, t_atom_long count, symbol* const* vals)
{
    return write_array(x, name, count, vals, [](atom* a, symbol* v) { atom_setsym(a, v); });
}

}  // extern "C"
