// Set operators and shuffling: array.union (array.unique, array.sect) and array.shuffle
// (array.scramble).
#include <algorithm>
#include <climits>
#include <vector>

#include "arrays/array_op.h"
#include "arrays/array_ops.h"
#include "common/method_cast.h"
#include "kiv/random.h"

using kiv::objects::as_method;

namespace kiv::objects::arrays {
namespace {

// array.union (mode 0), array.unique (1: difference), array.sect (2: intersection).

kivclass* s_union = nullptr;

void* union_new(symbol* s, long, atom*)
{
    t_arrayop* x = op_alloc(s_union, s);
    if (!x)
        return nullptr;
    arrayobj_setupobject_direct(x, 2, 1);
    // The numbers must keep to the order of the table in union_helpname, which is indexed by mode.
    x->mode = s == gensym("array.unique") ? 1 : s == gensym("array.sect") ? 2 : 0;
    add_atom_cache(x);
    return x;
}

// A linear search, false for an empty range. union_bang calls it for each candidate, so its time
// grows with the product of the array lengths.
bool contains(const atom* av, long ac, const atom& a)
{
    return std::any_of(av, av + ac, [&a](const atom& b) { return arrayobj_compare_atoms(&a, &b) == 0; });
}

// Results keep the order of first appearance and hold no duplicates in any mode. From 1 2 2 3 and
// 3 4, union gives 1 2 3 4, unique gives 1 2 and sect gives 3.
void union_bang(t_arrayop* x)
{
    {
        FrameLock f(x, 2, 1);
        const long na = f.count(0), nb = f.count(1);
        // Each input element is added at most once, so na + nb atoms are enough and add needs no
        // bounds check.
        atom* result = cache_acquire(x, na + nb);
        if (!result)
            return;
        long n = 0;
        // Elements are made ready to leave before they are compared or added.
        auto add = [&](const atom& element) {
            atom a;
            prep_element(element, &a, nullptr);
            if (!contains(result, n, a))
                result[n++] = a;
        };
        auto prepared_in_b = [&](const atom& element) {
            atom a;
            prep_element(element, &a, nullptr);
            return contains(f.atoms(1), nb, a);
        };
        for (long i = 0; i < na; ++i) {
            const atom& a = f.atoms(0)[i];
            if (x->mode == 0 || (x->mode == 1 && !prepared_in_b(a)) || (x->mode == 2 && prepared_in_b(a)))
                add(a);
        }
        // The right array contributes elements only to a union; the other modes just search it.
        if (x->mode == 0)
            for (long i = 0; i < nb; ++i)
                add(f.atoms(1)[i]);
        set_value(f.out(0), n, result);
        cache_release(x, result);
    }
    arrayobj_outlets_send(x);
}

void union_assist(t_arrayop*, void*, long m, long a, char* s)
{
    assist_text(s, m, a, {"array in", "array in"}, {"array out"});
}

void union_helpname(t_arrayop* x, char* s)
{
    static const char* const names[] = {"array.union", "array.unique", "array.sect"};
    helpname(s, names[x->mode]);
}

// array.shuffle, array.scramble

struct t_shuffle {
    t_arrayop op;
    random_xoshiro256_state random;
    // Stays at the right inlet until a value comes through another one, so repeated bangs shuffle
    // the same array again.
    long last_inlet;  // the inlet the last value came through
};

kivclass* s_shuffle = nullptr;

void* shuffle_new(symbol* s, long, atom*)
{
    auto x = static_cast<t_shuffle*>(object_alloc(s_shuffle));
    if (!x)
        return nullptr;
    x->op.created_as = s;
    // Made before the array outlet, so the index list comes out on the right.
    x->op.plain[1] = outlet_new(x, nullptr);
    arrayobj_setupobject_direct(x, 2, 1);
    random_xoshiro256_seed(0, &x->random);
    add_atom_cache(x);
    return x;
}

long shuffle_atomproc(t_shuffle* x, long ac, atom* av, long kind)
{
    arrayobj_lock_direct(x, nullptr, 0, 0);
    // Recorded before the default handling, so that any output this input triggers already reads
    // the right source.
    x->last_inlet = proxy_getinlet(x);
    arrayobj_unlock(x, nullptr);
    return arrayobj_atomproc_default(x, ac, av, kind);
}

// A uniform draw from 0 .. m-1: draws past the last whole multiple of m are thrown back.
t_atom_long uniform_below(random_xoshiro256_state* random, t_atom_long m)
{
    // Dropping the incomplete last group keeps remainders equally likely. On a small scale, with a
    // range of 16 and m = 6, the limit is 12: draws 12 to 15 are repeated and each remainder has
    // two draws. m must be at least 1, as it is a divisor.
    constexpr uint64_t kRange = uint64_t{1} << 60;
    const auto um = static_cast<uint64_t>(m);
    const uint64_t limit = kRange - kRange % um;
    uint64_t r = 0;
    do
        r = random_xoshiro256_nextint(random);
    while (r >= limit);
    return static_cast<t_atom_long>(r % um);
}

// Shuffles the array that arrived last, and gives both the new order and the original positions.
// An empty source clears the outlet value and sends nothing.
void shuffle_bang(t_shuffle* x)
{
    FrameLock f(x, 2, 1);
    const long source = x->last_inlet == 1 ? 1 : 0;
    const long n = f.count(source);
    // One buffer holds two arrays of n atoms, positions first and elements behind them.
    atom* buffer = n > 0 ? cache_acquire(x, 2 * n) : nullptr;
    if (!buffer) {
        set_value(f.out(0), 0, nullptr);
        return;
    }
    atom* positions = buffer;
    atom* elements = buffer + n;
    for (long i = 0; i < n; ++i) {
        atom_setlong(positions + i, i);
        elements[i] = f.atoms(source)[i];
    }
    // Every order equally likely: each place takes one of the elements not yet placed.
    for (long i = 0; i < n - 1; ++i) {
        // k lies between i and n - 1, and n - i is at least 2 here. Both arrays get the same swap,
        // so positions[j] stays the original index of elements[j]: a b c with k = 2, then k = 1,
        // ends as c b a with 2 1 0.
        const t_atom_long k = i + uniform_below(&x->random, n - i);
        std::swap(positions[i], positions[k]);
        std::swap(elements[i], elements[k]);
    }
    set_value(f.out(0), n, elements);
    f.unlock();
    // The count is passed as a short, so the index list is cut at SHRT_MAX entries while the array
    // itself leaves whole.
    outlet_list(x->op.plain[1], gensym("list"), static_cast<short>(std::min<long>(n, SHRT_MAX)), positions);
    // Only now can the buffer go back, since positions, just sent, lies inside it.
    cache_release(x, buffer);
    arrayobj_outlets_send(x);
}

void shuffle_assist(t_shuffle*, void*, long m, long a, char* s)
{
    assist_text(s, m, a, {"array in (trigger output)", "set array"}, {"scrambled array out", "reordered indexes list"});
}

void shuffle_helpname(t_shuffle* x, char* s)
{
    helpname(s, x->op.created_as == gensym("array.scramble") ? "array.scramble" : "array.shuffle");
}

}  // namespace

void union_init()
{
    s_union = op_class("array.union", as_method(union_new), nullptr, sizeof(t_arrayop), 2, 1, as_method(union_bang),
                       as_method(union_assist), atomtype_gimme);
    class_addmethod(s_union, as_method(union_helpname), "helpname", atomtype_cant, 0);
    op_register(s_union, {"array.unique", "array.sect"});
}

void shuffle_init()
{
    s_shuffle = op_class("array.shuffle", as_method(shuffle_new), nullptr, sizeof(t_shuffle), 2, 1,
                         as_method(shuffle_bang), as_method(shuffle_assist), atomtype_gimme);
    // Needed to record the inlet; without it shuffle_bang could not tell which array came last.
    class_addmethod(s_shuffle, as_method(shuffle_atomproc), "atomproc", atomtype_cant, 0);
    class_addmethod(s_shuffle, as_method(shuffle_helpname), "helpname", atomtype_cant, 0);
    op_register(s_shuffle, {"array.scramble"});
}

}  // namespace kiv::objects::arrays
