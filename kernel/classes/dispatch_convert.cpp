// Checking and converting the atoms of a typed call against a method's argument types,
// and calling the method with the converted values.
#include "kiv/atom.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "classes/dispatch_internal.h"
#include "classes/method_call.h"
#include "objects/object_refs.h"

namespace kiv::objects {

namespace {

constexpr int kMaxTypes = 7;  // type codes of one entry before its terminating 0

// Inline setters: the converted atom is read back whole right after, so its two fields are
// written here rather than by the out-of-line atom_set* calls.
inline void put_long(atom& out, t_atom_long v)
{
    out.a_type = atomtype_long;
    out.a_w.w_long = v;
}

inline void put_float(atom& out, double v)
{
    out.a_type = atomtype_float;
    out.a_w.w_float = v;
}

inline void put_sym(atom& out, symbol* s)
{
    out.a_type = atomtype_symbol;
    out.a_w.w_sym = s;
}

bool is_unset_symbol(const atom& a)
{
    return a.a_type == atomtype_symbol && a.a_w.w_sym && a.a_w.w_sym->name && a.a_w.w_sym->name[0] == '#';
}

// Converts one atom for one type code into out; 0 or -1 (out untouched).
inline t_kiv_err convert_one(int code, const atom& a, atom& out)
{
    switch (code) {
    case atomtype_long:
    case atomtype_long_or_zero:
        if (a.a_type == atomtype_long) {
            put_long(out, a.a_w.w_long);
        } else if (a.a_type == atomtype_float) {
            put_long(out, atom_getlong(&a));  // toward zero, saturating, NaN 0
        } else if (is_unset_symbol(a)) {
            put_long(out, 0);
        } else {
            return -1;
        }
        return 0;
    case atomtype_float:
    case atomtype_float_or_zero:
        if (a.a_type == atomtype_float) {
            put_float(out, a.a_w.w_float);
        } else if (a.a_type == atomtype_long) {
            put_float(out, static_cast<double>(a.a_w.w_long));
        } else if (is_unset_symbol(a)) {
            put_float(out, 0.0);
        } else {
            return -1;
        }
        return 0;
    case atomtype_symbol:
    case atomtype_symbol_or_empty:
        if (a.a_type != atomtype_symbol)
            return -1;
        put_sym(out, a.a_w.w_sym);
        return 0;
    case atomtype_object:
        if (a.a_type == atomtype_object) {
            atom_setobj(&out, a.a_w.w_obj);
            return 0;
        }
        if (a.a_type == atomtype_symbol && a.a_w.w_sym) {
            // A binding may outlive its object: only a live object is read.
            bool garbage = false;
            void* bound = refs_bound_object(a.a_w.w_sym, &garbage);
            if (garbage) {
                bug("%s: garbage object", selector_name(a.a_w.w_sym));
                return -1;
            }
            if (!bound) {
                error("%s: no such object", selector_name(a.a_w.w_sym));
                return -1;
            }
            atom_setobj(&out, bound);
            return 0;
        }
        return -1;
    default:
        bug("unknown message argument type");
        return -1;
    }
}

// The value an optional code takes when its atom is missing; false for required codes.
bool fill_default(int code, atom* out)
{
    switch (code) {
    case atomtype_long_or_zero:
        if (out)
            atom_setlong(out, 0);
        return true;
    case atomtype_float_or_zero:
        if (out)
            atom_setfloat(out, 0.0);
        return true;
    case atomtype_symbol_or_empty:
        if (out)
            atom_setsym(out, gensym(""));
        return true;
    default:
        return false;
    }
}

// "%s: %d: unknown argument combination": each value counts 2 (float) or 1 (other) times
// 16 to the power of its position.
void post_unknown_combination(symbol* s, t_atom_long ac, const atom* buf)
{
    t_atom_ulong signature = 0;
    t_atom_ulong place = 1;
    for (t_atom_long i = 0; i < ac && buf; ++i, place <<= 4)
        signature += (buf[i].a_type == atomtype_float ? 2u : 1u) * place;
    error("%s: %llu: unknown argument combination", selector_name(s), static_cast<unsigned long long>(signature));
}

void* call_with_values(method f, void* x, bool with_object, symbol* s, t_atom_long ac, atom* buf)
{
    if (!f)
        return nullptr;
    if (ac > 0 && !buf)
        ac = 0;
    void* result = nullptr;
    if (!call_converted(f, x, with_object, ac, buf, result)) {
        post_unknown_combination(s, ac, buf);
        return nullptr;
    }
    return result;
}

}  // namespace

}  // namespace kiv::objects

using namespace kiv::objects;

extern "C" {

KIV_EXPORT t_kiv_err typedmess_checkandconverttypes(messlist* m, t_atom_long ac, atom* av, t_atom_long* used,
                                                    atom* buf)
{
    if (!m)
        return -1;
    if (ac < 0 || !av)
        ac = 0;
    t_atom_long pos = 0;
    for (; pos < ac; ++pos) {
        const int code = pos < kMaxTypes ? static_cast<unsigned char>(m->types[pos]) : 0;
        if (code == atomtype_none) {
            if (used)
                *used = pos;
            return -2;
        }
        atom scratch;
        if (convert_one(code, av[pos], buf ? buf[pos] : scratch) != 0) {
            if (used)
                *used = pos;
            return -1;
        }
    }
    for (; pos < kMaxTypes && m->types[pos]; ++pos) {
        if (!fill_default(static_cast<unsigned char>(m->types[pos]), buf ? &buf[pos] : nullptr)) {
            if (used)
                *used = pos;
            return -3;
        }
    }
    if (used)
        *used = pos;
    return 0;
}

void* ob_funcall(method f, void* x, symbol* s, t_atom_long ac, atom* buf)
{
    return call_with_values(f, x, true, s, ac, buf);
}

void* funcall(method f, symbol* s, t_atom_long ac, atom* buf)
{
    return call_with_values(f, nullptr, false, s, ac, buf);
}

}  // extern "C"
