// Comparing dictionaries and atom lists: numbers with a tolerance, atom arrays in or out of
// order.
#include <cmath>
#include <cstring>
#include <vector>

#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/dictformat.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/string.h"
#include "kiv/sysmem.h"
#include "objects/object_live.h"

namespace {

// Decides whether dictionaries, atom lists or objects hold equal values, giving 0 for equal and 1
// for different. dictionary_compare matches keys and passes each pair of values to
// dictionary_atoms_compare, which tests them atom by atom. Object atoms go to
// dictionary_atoms_compare_objatom, which opens nested arrays and dictionaries and so leads back
// into the same functions. The unordered flag travels down this recursion, and a per-thread depth
// count bounds it.
constexpr long kEqual = 0;
constexpr long kDifferent = 1;

// Nested values deeper than this are not compared (the stack would not hold them): they count
// as different.
constexpr int kMaxDepth = 2000;
// Kept per thread, so comparisons running elsewhere do not use up this thread's depth.
thread_local int t_depth = 0;

// Counts one level while it lives. The destructor lowers the count even when allowed is false,
// because the increment ran then too. Copying is deleted since a copy would lower the count twice
// for one increment.
struct nested_level {
    const bool allowed = ++t_depth <= kMaxDepth;
    nested_level() = default;
    nested_level(const nested_level&) = delete;
    nested_level& operator=(const nested_level&) = delete;
    ~nested_level() { --t_depth; }
};

bool floats_equal(double x, double y)
{
    if (x == y)
        return true;
    const double d = std::fabs(x - y);
    const double ax = std::fabs(x), ay = std::fabs(y);
    // A relative tolerance is useless at zero, where the gap equals the larger value, so zero and
    // tiny values need a nearly exact match.
    if (x == 0 || y == 0 || ax + ay < 2.2250738585072014e-308)
        return d < 2.2250738583e-314;
    // One millionth of the larger magnitude: 1000000 and 1000000.5 differ by 0.5, under the limit
    // of about 1, and are equal; 1 and 1.00001 are not. NaN fails each test, so it differs even
    // from itself.
    return d < std::max(ax, ay) * 1e-6;
}

// Equal values of atoms of the same type; other types never match.
bool same_value(const atom& a, const atom& b, long unordered)
{
    if (a.a_type != b.a_type)
        return false;
    switch (a.a_type) {
    case atomtype_long:
        return a.a_w.w_long == b.a_w.w_long;
    case atomtype_float:
        return floats_equal(a.a_w.w_float, b.a_w.w_float);
    case atomtype_symbol:
        return a.a_w.w_sym == b.a_w.w_sym;
    case atomtype_object:
        return dictionary_atoms_compare_objatom(&a, &b, unordered) == kEqual;
    default:
        return false;
    }
}

long compare_arrays(t_atomarray* a, t_atomarray* b, long unordered)
{
    long ac = 0, bc = 0;
    atom *av = nullptr, *bv = nullptr;
    // Copies, so that neither array's lock is held while the other's is taken.
    atomarray_copyatoms(a, &ac, &av);
    atomarray_copyatoms(b, &bc, &bv);
    const long result = dictionary_atoms_compare(ac, av, bc, bv, unordered);
    sysmem_freeptr(av);
    sysmem_freeptr(bv);
    return result;
}

}  // namespace

extern "C" {

long dictionary_atoms_compare_objatom(const atom* a, const atom* b, long unordered)
{
    void* x = a ? atom_getobj(a) : nullptr;
    if (!b || b->a_type != atomtype_object)
        return x ? kDifferent : kEqual;
    void* y = atom_getobj(b);
    if (x == y)
        return kEqual;
    if (!x || !y)
        return kDifferent;
    // Checked before the class names are read, since an object that is no longer usable must not
    // be examined.
    if (!kiv::objects::live_object_usable(x) || !kiv::objects::live_object_usable(y))
        return kDifferent;
    symbol* cls = object_classname(x);
    if (cls != object_classname(y))
        return kDifferent;
    if (cls == gensym("string")) {
        const char* s = string_getptr(static_cast<t_string*>(x));
        const char* t = string_getptr(static_cast<t_string*>(y));
        return std::strcmp(s ? s : "", t ? t : "") == 0 ? kEqual : kDifferent;
    }
    const bool container = cls == gensym("atomarray") || cls == gensym("dictionary");
    const nested_level level;
    if (container && !level.allowed)
        return kDifferent;
    if (cls == gensym("atomarray"))
        return compare_arrays(static_cast<t_atomarray*>(x), static_cast<t_atomarray*>(y), unordered);
    if (cls == gensym("dictionary"))
        return dictionary_compare(static_cast<t_dictionary*>(x), static_cast<t_dictionary*>(y), unordered);
    // Two distinct objects of another class count as equal once their class names match; their
    // contents are not looked at.
    return kEqual;
}

long dictionary_atoms_compare_unordered(long ac, const atom* av, long bc, const atom* bv)
{
    if (ac != bc)
        return kDifferent;
    if (ac <= 0)
        return kEqual;
    if (!av || !bv)
        return kDifferent;
    std::vector<bool> used;
    try {
        used.assign(static_cast<std::size_t>(bc), false);
    } catch (...) {
        // Lists that cannot be compared are not known to be equal.
        return kDifferent;
    }
    for (long i = 0; i < ac; ++i) {
        bool matched = false;
        for (long j = 0; j < bc && !matched; ++j) {
            // Each atom of bv can be matched once, so duplicates count: for 1 2 2 against 2 1 1,
            // the first 2 takes the only 2 and the second finds none, giving different.
            if (!used[j] && same_value(av[i], bv[j], 1)) {
                used[j] = true;
                matched = true;
            }
        }
        if (!matched)
            return kDifferent;
    }
    return kEqual;
}

long dictionary_atoms_compare(long ac, const atom* av, long bc, const atom* bv, long unordered)
{
    if (ac != bc)
        return kDifferent;
    if (unordered)
        return dictionary_atoms_compare_unordered(ac, av, bc, bv);
    if (ac > 0 && (!av || !bv))
        return kDifferent;
    long result = kEqual;
    for (long i = 0; i < ac; ++i)
        if (!same_value(av[i], bv[i], unordered))
            result = kDifferent;
    return result;
}

long dictionary_compare(t_dictionary* a, t_dictionary* b, long unordered)
{
    if (a == b)
        return kEqual;
    if (!a || !b)
        return kDifferent;
    long an = 0, bn = 0;
    symbol **ak = nullptr, **bk = nullptr;
    dictionary_getkeys(a, &an, &ak);
    dictionary_getkeys(b, &bn, &bk);
    // Keys are matched by name: slot order depends on symbol addresses and table size,
    // so equal dictionaries may list their keys in different orders.
    long result = an == bn ? kEqual : kDifferent;
    if (result == kEqual && an > 0 && (!ak || !bk))
        result = kDifferent;
    // With equal key counts, finding each key of a in b proves the key sets are the same. This
    // pass ends before values are fetched, so a missing key costs no deep comparison.
    for (long i = 0; result == kEqual && i < an; ++i)
        if (!dictionary_hasentry(b, ak[i]))
            result = kDifferent;
    for (long i = 0; result == kEqual && i < an; ++i) {
        long ac = 0, bc = 0;
        atom *av = nullptr, *bv = nullptr;
        dictionary_getatoms_ext(a, ak[i], 1, &ac, &av);
        dictionary_getatoms_ext(b, ak[i], 1, &bc, &bv);
        result = dictionary_atoms_compare(ac, av, bc, bv, unordered);
    }
    if (ak)
        dictionary_freekeys(a, an, ak);
    if (bk)
        dictionary_freekeys(b, bn, bk);
    return result;
}

}  // extern "C"
