// Setters, getters, comparison, copying and the object tests of single atoms.
#include <cmath>
#include <cstring>

#include "kiv/atom.h"
#include "kiv/post.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "atoms/atom_internal.h"
#include "atoms/atom_number.h"
#include "text/string_internal.h"

using kiv::atoms::float_to_long;

namespace {

// The static interns the name on the first call and keeps the pointer, so later class tests cost
// one comparison and no lookup. Interning at first use also keeps gensym out of static
// initialisation.
symbol* sym_string()
{
    static symbol* const s = gensym("string");
    return s;
}

symbol* sym_dictionary()
{
    static symbol* const s = gensym("dictionary");
    return s;
}

symbol* sym_atomarray()
{
    static symbol* const s = gensym("atomarray");
    return s;
}

// Shared test behind the atomis functions, atom_getobjclass and the string case of atom_getsym. A
// null atom or one of another type gives false, so those callers need no check of their own.
bool holds_object_of_class(const atom* a, symbol* classname)
{
    if (!a || a->a_type != atomtype_object)
        return false;
    void* o = a->a_w.w_obj;
    // The order matters: the class name is asked only of an object that passed object_isnogood.
    // Names are compared by pointer, so classname must be a symbol from gensym.
    return !object_isnogood(o) && object_classname(o) == classname;
}

t_atom_long clamp_charfix(t_atom_long v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

}  // namespace

extern "C" {

KIV_EXPORT t_kiv_err atom_setlong(atom* a, t_atom_long value)
{
    if (!a)
        return KIV_ERR_INVALID_PTR;
    // Only type and value are overwritten. An object the atom held before is not freed, which is
    // why string_toatom frees its string itself.
    a->a_type = atomtype_long;
    a->a_w.w_long = value;
    return KIV_ERR_NONE;
}

KIV_EXPORT t_kiv_err atom_setfloat(atom* a, double value)
{
    if (!a)
        return KIV_ERR_INVALID_PTR;
    a->a_type = atomtype_float;
    a->a_w.w_float = value;
    return KIV_ERR_NONE;
}

KIV_EXPORT t_kiv_err atom_setsym(atom* a, symbol* s)
{
    if (!a)
        return KIV_ERR_INVALID_PTR;
    a->a_type = atomtype_symbol;
    a->a_w.w_sym = s;
    return KIV_ERR_NONE;
}

KIV_EXPORT t_kiv_err atom_setobj(atom* a, void* o)
{
    if (!a)
        return KIV_ERR_INVALID_PTR;
    a->a_type = atomtype_object;
    a->a_w.w_obj = o;
    return KIV_ERR_NONE;
}

KIV_EXPORT long atom_gettype(const atom* a)
{
    return a ? a->a_type : 0;
}

KIV_EXPORT t_atom_long atom_getlong(const atom* a)
{
    if (!a)
        return 0;
    switch (a->a_type) {
    case atomtype_long:
        return a->a_w.w_long;
    case atomtype_float:
        return float_to_long(a->a_w.w_float);
    case atomtype_symbol: {
        // A null symbol reads as empty text, so the parser and the warning both get a valid
        // string.
        const char* name = a->a_w.w_sym ? a->a_w.w_sym->name : "";
        if (auto v = kiv::atoms::read_long_prefix(name))
            return *v;
        warn("%s: bad number", name);
        return 0;
    }
    default:
        return 0;
    }
}

KIV_EXPORT double atom_getfloat(const atom* a)
{
    if (!a)
        return 0.0;
    switch (a->a_type) {
    case atomtype_long:
        return static_cast<double>(a->a_w.w_long);
    case atomtype_float:
        return a->a_w.w_float;
    case atomtype_symbol: {
        const char* name = a->a_w.w_sym ? a->a_w.w_sym->name : "";
        // The parsed value is widened to double. Text without a readable number at its start warns
        // and gives 0.0, as in atom_getlong.
        if (auto v = kiv::atoms::read_float_prefix(name))
            return static_cast<double>(*v);
        warn("%s: bad number", name);
        return 0.0;
    }
    default:
        return 0.0;
    }
}

KIV_EXPORT symbol* atom_getsym(const atom* a)
{
    if (!a)
        return ps_;
    if (a->a_type == atomtype_symbol)
        return a->a_w.w_sym ? a->a_w.w_sym : ps_;
    if (holds_object_of_class(a, sym_string())) {
        // The string's text is interned as a symbol while the atom keeps its object; string_toatom
        // is the variant that replaces it.
        symbol* s = gensym(kiv::strings::text_of(static_cast<t_string*>(a->a_w.w_obj)).c_str());
        return s ? s : ps_;
    }
    return ps_;
}

KIV_EXPORT void* atom_getobj(const atom* a)
{
    return a && a->a_type == atomtype_object ? a->a_w.w_obj : nullptr;
}

KIV_EXPORT t_atom_long atom_getcharfix(const atom* a)
{
    if (!a)
        return 0;
    // A long counts as already on the 0 to 255 scale and is only clamped: 300 gives 255 and -5
    // gives 0. A float is scaled from 0.0 to 1.0 instead.
    if (a->a_type == atomtype_long)
        return clamp_charfix(a->a_w.w_long);
    if (a->a_type == atomtype_float) {
        double v = a->a_w.w_float * 255.0;
        if (!(v > 0.0))  // also NaN
            return 0;
        // The upper bound is tested before the cast because converting a double beyond the integer
        // range is undefined. The cast truncates: 0.5 becomes 127.5 and then 127.
        return v >= 255.0 ? 255 : static_cast<t_atom_long>(v);
    }
    return 0;
}

// Unlike atom_getlong, this needs a non-null atom and gives 0 for a symbol without parsing its
// text or warning.
t_atom_long atom_toint(const atom* a)
{
    if (a->a_type == atomtype_long)
        return a->a_w.w_long;
    if (a->a_type == atomtype_float)
        return float_to_long(a->a_w.w_float);
    return 0;
}

double atom_tofloat(const atom* a)
{
    if (a->a_type == atomtype_long)
        return static_cast<double>(a->a_w.w_long);
    if (a->a_type == atomtype_float)
        return a->a_w.w_float;
    return 0.0;
}

void* atom_getobjclass(const atom* a, symbol* classname)
{
    return holds_object_of_class(a, classname) ? a->a_w.w_obj : nullptr;
}

KIV_EXPORT long atomisstring(const atom* a)
{
    return holds_object_of_class(a, sym_string()) ? 1 : 0;
}

KIV_EXPORT long atomisdictionary(const atom* a)
{
    return holds_object_of_class(a, sym_dictionary()) ? 1 : 0;
}

KIV_EXPORT long atomisatomarray(const atom* a)
{
    return holds_object_of_class(a, sym_atomarray()) ? 1 : 0;
}

// Both atoms must be non-null. Two longs, floats or symbols compare exactly, symbols by pointer; a
// long and a float in either order compare with a small tolerance.
KIV_EXPORT long atom_equal(const atom* a, const atom* b)
{
    if (a->a_type == atomtype_long && b->a_type == atomtype_long)
        return a->a_w.w_long == b->a_w.w_long;
    if (a->a_type == atomtype_float && b->a_type == atomtype_float)
        return a->a_w.w_float == b->a_w.w_float;
    if (a->a_type == atomtype_symbol && b->a_type == atomtype_symbol)
        return a->a_w.w_sym == b->a_w.w_sym;
    // Picks out the long and the float whichever way round they came. Any pair that is not one of
    // each, such as a long and a symbol, fails the test below.
    const atom* l = a->a_type == atomtype_long ? a : b;
    const atom* f = a->a_type == atomtype_float ? a : b;
    if (l == f || l->a_type != atomtype_long || f->a_type != atomtype_float)
        return 0;
    double value = f->a_w.w_float;
    // NaN would pass both range comparisons below and reach the integer cast, which is undefined
    // for it.
    if (std::isnan(value))
        return 0;
    double whole = std::trunc(value);
    // A whole part beyond the 64-bit range equals no long.
    if (whole >= 9223372036854775808.0 || whole < -9223372036854775808.0)
        return 0;
    // The float may lie slightly further from zero than the long: 3.0005 has whole part 3 and
    // remainder 0.0005, so it equals 3. But 2.9999 truncates to 2 and does not equal 3.
    return static_cast<t_atom_long>(whole) == l->a_w.w_long && std::fabs(value - whole) < 0.001;
}

void atom_copy(long count, const atom* src, atom* dst)
{
    // memmove lets the two ranges overlap, and a count of zero or less touches neither pointer.
    if (count > 0)
        std::memmove(dst, src, static_cast<size_t>(count) * sizeof(atom));
}

KIV_EXPORT t_kiv_err atom_arg_getlong(t_atom_long* out, long index, long count, const atom* argv)
{
    // On failure *out keeps its old value, so a caller can preset a default. The same holds for
    // the other atom_arg getters.
    if (!out || !argv || index < 0 || index >= count)
        return KIV_ERR_GENERIC;
    *out = atom_getlong(argv + index);
    return KIV_ERR_NONE;
}

KIV_EXPORT t_kiv_err atom_arg_getfloat(float* out, long index, long count, const atom* argv)
{
    if (!out || !argv || index < 0 || index >= count)
        return KIV_ERR_GENERIC;
    *out = static_cast<float>(atom_getfloat(argv + index));
    return KIV_ERR_NONE;
}

KIV_EXPORT t_kiv_err atom_arg_getdouble(double* out, long index, long count, const atom* argv)
{
    if (!out || !argv || index < 0 || index >= count)
        return KIV_ERR_GENERIC;
    *out = atom_getfloat(argv + index);
    return KIV_ERR_NONE;
}

KIV_EXPORT t_kiv_err atom_arg_getsym(symbol** out, long index, long count, const atom* argv)
{
    if (!out || !argv || index < 0 || index >= count)
        return KIV_ERR_GENERIC;
    *out = atom_getsym(argv + index);
    return KIV_ERR_NONE;
}

void string_toatom(atom* a)
{
    if (!atomisstring(a))
        return;
    // The pointer is saved because atom_setsym overwrites it. The text must be interned before
    // object_free, since it is read from the object being freed.
    void* str = a->a_w.w_obj;
    symbol* s = gensym(kiv::strings::text_of(static_cast<t_string*>(str)).c_str());
    object_free(str);
    atom_setsym(a, s ? s : ps_);
}

}  // extern "C"
