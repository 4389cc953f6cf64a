// Operators that restructure one or two arrays: array.concat, array.rotate, array.reverse,
// array.length, array.split, array.thin and array.wrap.
#include <algorithm>
#include <vector>

#include "arrays/array_op.h"
#include "arrays/array_ops.h"
#include "common/method_cast.h"
#include "kiv/strutil.h"

using kiv::objects::as_method;

namespace kiv::objects::arrays {
namespace {

// One value inlet (and an integer inlet "in1" with int_inlet) and m value outlets.
t_arrayop* one_in(kivclass* c, long m, bool int_inlet, t_atom_long first = 0)
{
    t_arrayop* x = op_alloc(c);
    if (!x)
        return nullptr;
    if (int_inlet)
        intin(x, 1);
    arrayobj_setupobject_direct(x, 1, m);
    // The number is kept as given; rotate_bang and split_bang fit it to the array's length at each
    // bang.
    x->first = first;
    return x;
}

// array.concat

kivclass* s_concat = nullptr;

void* concat_new()
{
    t_arrayop* x = op_alloc(s_concat);
    if (x)
        arrayobj_setupobject_direct(x, 2, 1);
    return x;
}

void concat_bang(t_arrayop* x)
{
    {
        FrameLock f(x, 2, 1);
        std::vector<atom> all(f.atoms(0), f.atoms(0) + f.count(0));
        all.insert(all.end(), f.atoms(1), f.atoms(1) + f.count(1));
        set_value(f.out(0), static_cast<long>(all.size()), all.data());
    }
    arrayobj_outlets_send(x);
}

void concat_assist(t_arrayop*, void*, long m, long a, char* s)
{
    assist_text(s, m, a, {"left array in will be concatenated with the right array", "set right array"},
                {"array out"});
}

// array.rotate

kivclass* s_rotate = nullptr;

void* rotate_new(t_atom_long n)
{
    return one_in(s_rotate, 1, true, n);
}

void rotate_bang(t_arrayop* x)
{
    {
        FrameLock f(x, 1, 1);
        const long n = f.count(0);
        std::vector<atom> out(f.atoms(0), f.atoms(0) + n);
        if (n > 0) {
            // The remainder keeps the sign of first, so k lies between -(n - 1) and n - 1. For
            // five elements, 7 gives k = 2 and a start at 3, turning a b c d e into d e a b c; -7
            // gives k = -2 and a start at 2, for c d e a b. The test for n > 0 keeps the division
            // from meeting zero.
            const t_atom_long k = x->first % n;
            // Right by k is left by n - k.
            std::rotate(out.begin(), out.begin() + (k > 0 ? n - k : -k), out.end());
        }
        set_value(f.out(0), n, out.data());
    }
    arrayobj_outlets_send(x);
}

void rotate_assist(t_arrayop*, void*, long m, long a, char* s)
{
    assist_text(s, m, a, {"array to rotate", "positions to rotate (negative to rotate left)"}, {"array out"});
}

// array.reverse

kivclass* s_reverse = nullptr;

void* reverse_new()
{
    t_arrayop* x = one_in(s_reverse, 1, false);
    if (x)
        add_atom_cache(x);
    return x;
}

void reverse_bang(t_arrayop* x)
{
    {
        FrameLock f(x, 1, 1);
        const long n = f.count(0);
        atom* buffer = cache_acquire(x, n);
        if (buffer) {
            // The reversal goes through a separate buffer because reverse_copy needs ranges that
            // do not overlap, and set_value must read that buffer before cache_release gives it
            // back.
            std::reverse_copy(f.atoms(0), f.atoms(0) + n, buffer);
            set_value(f.out(0), n, buffer);
            cache_release(x, buffer);
        }
    }
    arrayobj_outlets_send(x);
}

void reverse_assist(t_arrayop*, void*, long m, long a, char* s)
{
    assist_text(s, m, a, {"array in"}, {"reversed array out"});
}

// array.length

kivclass* s_length = nullptr;

void* length_new()
{
    // No value outlet is set up: the length leaves through a plain integer outlet, so length_bang
    // sends it with outlet_int and not arrayobj_outlets_send.
    t_arrayop* x = one_in(s_length, 0, false);
    if (x)
        x->plain[0] = intout(x);
    return x;
}

void length_bang(t_arrayop* x)
{
    FrameLock f(x, 1, 0);
    const long n = f.count(0);
    // The count is already copied into n, so the lock can go before sending and is not held while
    // receivers run.
    f.unlock();
    outlet_int(x->plain[0], n);
}

// Empties the stored array without sending anything; no length goes out until the next bang.
void length_clear(t_arrayop* x)
{
    arrayobj_lock_direct(x, nullptr, 0, 0);
    if (t_arrayobj_inlet* in = arrayobj_inlet_nth(x, 0))
        atomarray_dispose(in->value);
    arrayobj_unlock(x, nullptr);
}

void length_assist(t_arrayop*, void*, long m, long a, char* s)
{
    assist_text(s, m, a, {"array in"}, {"length out"});
}

// array.split

kivclass* s_split = nullptr;

void* split_new(t_atom_long p)
{
    return one_in(s_split, 2, true, p);
}

void split_bang(t_arrayop* x)
{
    {
        FrameLock f(x, 1, 2);
        const long n = f.count(0);
        // Limits the split point to 0 through n, so neither count is negative. With five elements,
        // 2 gives parts of 2 and 3; -1 becomes 0 and leaves the first part empty; 9 becomes 5 and
        // leaves the second empty.
        const auto p = static_cast<long>(std::clamp<t_atom_long>(x->first, 0, n));
        set_value(f.out(0), p, f.atoms(0));
        set_value(f.out(1), n - p, f.atoms(0) + p);
    }
    arrayobj_outlets_send(x);
}

void split_assist(t_arrayop*, void*, long m, long a, char* s)
{
    assist_text(s, m, a, {"position in array to split", "position in array to split"},
                {"array < of split point", "array >= of split point"});
}

// array.thin

kivclass* s_thin = nullptr;

void* thin_new()
{
    return one_in(s_thin, 1, false);
}

// Atoms of different types never match, so integer 1 and float 1.0 are both kept. Floats match
// when equal or close enough for the fuzzy comparison. Whatever is neither float nor integer is
// compared by pointer, so two separate array objects with equal elements do not match.
bool same_atom(const atom& a, const atom& b)
{
    if (a.a_type != b.a_type)
        return false;
    if (a.a_type == atomtype_float)
        return a.a_w.w_float == b.a_w.w_float || fuzzy_floatcmp(a.a_w.w_float, b.a_w.w_float, 1e-6);
    if (a.a_type == atomtype_long)
        return a.a_w.w_long == b.a_w.w_long;
    return a.a_w.w_obj == b.a_w.w_obj;
}

// Keeps the first of each set of matching elements in the original order: 1 2 1 3 2 becomes 1 2 3.
// An element is compared with all those kept so far, not just its neighbour, so a long array with
// few repeats costs about the square of its length.
void thin_bang(t_arrayop* x)
{
    {
        FrameLock f(x, 1, 1);
        std::vector<atom> out;
        for (long i = 0; i < f.count(0); ++i) {
            atom a;
            // The prepared atom is both compared and stored. No place for a held reference is
            // passed, so it is used only while the frame is locked.
            prep_element(f.atoms(0)[i], &a, nullptr);
            if (std::none_of(out.begin(), out.end(), [&a](const atom& b) { return same_atom(a, b); }))
                out.push_back(a);
        }
        set_value(f.out(0), static_cast<long>(out.size()), out.data());
    }
    arrayobj_outlets_send(x);
}

void thin_assist(t_arrayop*, void*, long m, long a, char* s)
{
    assist_text(s, m, a, {"array in"}, {"thinned array out"});
}

// array.wrap

kivclass* s_wrap = nullptr;

void* wrap_new()
{
    return one_in(s_wrap, 1, false);
}

// Every value is stored as one array holding copies of its atoms.
long wrap_atomproc(t_arrayop* x, long ac, atom* av, long)
{
    return store_wrapped(x, ac, av);
}

// Elements were already wrapped on arrival by wrap_atomproc, so the bang only copies the inlet's
// array to the outlet.
void wrap_bang(t_arrayop* x)
{
    {
        FrameLock f(x, 1, 1);
        set_value(f.out(0), f.count(0), f.atoms(0));
    }
    arrayobj_outlets_send(x);
}

void wrap_assist(t_arrayop*, void*, long m, long a, char* s)
{
    assist_text(s, m, a, {"array in"}, {"wrapped array out"});
}

}  // namespace

void concat_init()
{
    // The counts of 2 inlets and 1 outlet agree with concat_new and with the FrameLock in
    // concat_bang; change them together.
    s_concat = op_class("array.concat", as_method(concat_new), nullptr, sizeof(t_arrayop), 2, 1,
                        as_method(concat_bang), as_method(concat_assist));
    op_register(s_concat, {});
}

void rotate_init()
{
    s_rotate = op_class("array.rotate", as_method(rotate_new), nullptr, sizeof(t_arrayop), 1, 1,
                        as_method(rotate_bang), as_method(rotate_assist), atomtype_long_or_zero);
    class_addmethod(s_rotate, as_method(store_first), "in1", atomtype_long, 0);
    op_register(s_rotate, {});
}

void reverse_init()
{
    s_reverse = op_class("array.reverse", as_method(reverse_new), nullptr, sizeof(t_arrayop), 1, 1,
                         as_method(reverse_bang), as_method(reverse_assist));
    op_register(s_reverse, {});
}

void length_init()
{
    s_length = op_class("array.length", as_method(length_new), nullptr, sizeof(t_arrayop), 1, 0,
                        as_method(length_bang), as_method(length_assist));
    class_addmethod(s_length, as_method(length_clear), "clear", 0);
    op_register(s_length, {});
}

void split_init()
{
    s_split = op_class("array.split", as_method(split_new), nullptr, sizeof(t_arrayop), 1, 2, as_method(split_bang),
                       as_method(split_assist), atomtype_long_or_zero);
    class_addmethod(s_split, as_method(store_first), "in1", atomtype_long, 0);
    op_register(s_split, {});
}

void thin_init()
{
    s_thin = op_class("array.thin", as_method(thin_new), nullptr, sizeof(t_arrayop), 1, 1, as_method(thin_bang),
                      as_method(thin_assist));
    op_register(s_thin, {});
}

void wrap_init()
{
    s_wrap = op_class("array.wrap", as_method(wrap_new), nullptr, sizeof(t_arrayop), 1, 1, as_method(wrap_bang),
                      as_method(wrap_assist));
    // wrap_bang does no wrapping of its own, so the operator depends on this handler being bound.
    class_addmethod(s_wrap, as_method(wrap_atomproc), "atomproc", atomtype_cant, 0);
    op_register(s_wrap, {});
}

}  // namespace kiv::objects::arrays
