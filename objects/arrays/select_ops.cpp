// Operators that pick elements by position: array.index, array.indexmap, array.subarray
// (array.sub, array.slice) and array.remove.
#include <algorithm>
#include <vector>

#include "arrays/array_op.h"
#include "arrays/array_ops.h"
#include "boxes/box_common.h"
#include "common/cut_extents.h"
#include "common/method_cast.h"

using kiv::objects::as_method;

namespace kiv::objects::arrays {
namespace {

// array.index, array.at: outlets element, remainder (value).

kivclass* s_index = nullptr;

// Takes an optional leading position, then attributes. The element outlet is made after the array
// outlet, which puts it on the left.
void* index_new(symbol*, long ac, atom* av)
{
    t_arrayop* x = op_alloc(s_index);
    if (!x)
        return nullptr;
    intin(x, 1);
    arrayobj_setupobject_direct(x, 1, 1);
    x->plain[0] = outlet_new(x, nullptr);
    // The default must be set before attr_args_process, or it would overwrite a "remainder"
    // attribute given in the box.
    x->flag = 1;
    // Only arguments ahead of the first attribute count as a position, so a box with attributes
    // alone starts at 0.
    const long leading = attr_args_offset(static_cast<short>(ac), av);
    x->first = leading > 0 ? long_arg(ac, av, 0) : 0;
    attr_args_process(x, static_cast<short>(ac), av);
    add_atom_cache(x);
    return x;
}

// Picks one element and, if asked, copies the others to the outlet value. Both are prepared under
// the frame's locks and sent after these are released.
void index_bang(t_arrayop* x)
{
    FrameLock f(x, 1, 1);
    const long n = f.count(0);
    // Negative positions count from the end, and positions outside the array are clamped. With
    // five elements, -2 gives 3, -9 gives 0 and 7 gives 4. An empty array gives -1, so found stays
    // false and no element is sent.
    t_atom_long i = x->first;
    if (i < 0)
        i = std::max<t_atom_long>(i + n, 0);
    if (i >= n)
        i = n - 1;
    atom element;
    void* retained = nullptr;
    const bool found = i >= 0 && i < n;
    if (found)
        prep_element(f.atoms(0)[i], &element, &retained);
    // Read once, so that filling the remainder and sending it follow the same choice even if the
    // attribute changes after the unlock.
    const bool remainder = x->flag != 0;
    if (remainder) {
        atom* buffer = cache_acquire(x, n);
        if (buffer) {
            long k = 0;
            // Closes the gap left by the picked element: with four elements and i = 1, elements 0,
            // 2 and 3 land at 0, 1 and 2.
            for (long j = 0; j < n; ++j)
                if (j != i)
                    buffer[k++] = f.atoms(0)[j];
            set_value(f.out(0), k, buffer);
            cache_release(x, buffer);
        }
    }
    f.unlock();
    // The right outlet fires first, so the remainder has already arrived when the element leaves
    // on the left.
    if (remainder)
        arrayobj_outlets_send(x);
    if (found)
        send_element(x->plain[0], element);
    // Comes after the send, because the element may depend on this reference once the locks are
    // gone.
    release_retained(retained);
}

void index_assist(t_arrayop*, void*, long m, long a, char* s)
{
    assist_text(s, m, a, {"array in", "position in array to extract"},
                {"indexed element of the array", "array with indexed element removed"});
}

// array.indexmap: the right inlet sets the index list.

struct t_indexmap {
    t_arrayop op;
    // Indices are stored as received, in order and with repeats. Their range is checked in
    // indexmap_bang, as the input's length can change between bangs.
    std::vector<t_atom_long>* indices;
    void* proxy;
};

kivclass* s_indexmap = nullptr;

// Replaces the whole list; an empty message leaves the old one in place. Clearing and refilling
// share one lock so that nobody holding it meets a half-filled list.
void indexmap_set(t_indexmap* x, long ac, const atom* av)
{
    if (ac <= 0)
        return;
    arrayobj_lock_direct(x, nullptr, 0, 0);
    x->indices->clear();
    for (long i = 0; i < ac; ++i)
        x->indices->push_back(atom_getlong(av + i));
    arrayobj_unlock(x, nullptr);
}

void* indexmap_new(symbol*, long ac, atom* av)
{
    auto x = static_cast<t_indexmap*>(object_alloc(s_indexmap));
    if (!x)
        return nullptr;
    // Must exist before indexmap_set below, which writes to it. Without arguments the list stays
    // empty, and so does the output until indices arrive.
    x->indices = new std::vector<t_atom_long>();
    x->proxy = proxy_new(x, 1, nullptr);
    arrayobj_setupobject_direct(x, 1, 1);
    indexmap_set(x, ac, av);
    add_atom_cache(x);
    return x;
}

void indexmap_free(t_indexmap* x)
{
    if (x->proxy)
        object_free(x->proxy);
    delete x->indices;
}

// Numbers at the left inlet are array input; at the right inlet they set the index list.
void indexmap_input(t_indexmap* x, long ac, atom* av, long kind)
{
    if (proxy_getinlet(x) == 1)
        indexmap_set(x, ac, av);
    else
        arrayobj_setatoms(x, nullptr, ac, av, kind);
}

// Wraps the number in an atom so that it takes the same path as a list. At the right inlet a
// single number therefore replaces the whole index list with one index.
void indexmap_int(t_indexmap* x, t_atom_long n)
{
    atom a;
    atom_setlong(&a, n);
    indexmap_input(x, 1, &a, ARRAYOBJ_KIND_INT);
}

void indexmap_float(t_indexmap* x, double d)
{
    atom a;
    atom_setfloat(&a, d);
    indexmap_input(x, 1, &a, ARRAYOBJ_KIND_FLOAT);
}

void indexmap_list(t_indexmap* x, symbol*, long ac, atom* av)
{
    indexmap_input(x, ac, av, ARRAYOBJ_KIND_LIST);
}

void indexmap_bang(t_indexmap* x)
{
    {
        FrameLock f(x, 1, 1);
        const long n = f.count(0);
        // An empty input has nothing to pick: the output is empty.
        const long m = n > 0 ? static_cast<long>(x->indices->size()) : 0;
        atom* buffer = cache_acquire(x, m);
        if (buffer) {
            for (long k = 0; k < m; ++k) {
                // Out-of-range indices are clamped, and negative ones do not count from the end as
                // in array.index: with four elements, the indices 2, -1, 9 pick 2, 0, 3. The clamp
                // needs n of at least 1, which holds because m is 0 for an empty input.
                const t_atom_long i = std::clamp<t_atom_long>((*x->indices)[static_cast<size_t>(k)], 0, n - 1);
                buffer[k] = f.atoms(0)[i];
            }
            set_value(f.out(0), m, buffer);
            cache_release(x, buffer);
        }
    }
    arrayobj_outlets_send(x);
}

void indexmap_assist(t_indexmap*, void*, long m, long a, char* s)
{
    assist_text(s, m, a, {"array in", "indices list"}, {"array out"});
}

// array.subarray, array.sub (inclusive end), array.slice (mode 1, exclusive end).

kivclass* s_subarray = nullptr;

// Numbers set the start and, when there are two or more, the end.
void extents_set(t_arrayop* x, long ac, const atom* av)
{
    x->first = ac > 0 ? atom_getlong(av) : 0;
    x->second = ac > 1 ? atom_getlong(av + 1) : 0;
    // Tells an end of 0 apart from no end at all, since second is 0 in both cases.
    x->has_end = ac > 1 ? 1 : 0;
}

// The right inlet accepts int, float and list kinds as new extents and ignores other kinds. They
// are only stored, to be used by the next bang; input at the left inlet goes the default way.
long subarray_atomproc(t_arrayop* x, long ac, atom* av, long kind)
{
    if (proxy_getinlet(x) != 1)
        return arrayobj_atomproc_default(x, ac, av, kind);
    if (kind < ARRAYOBJ_KIND_INT || kind > ARRAYOBJ_KIND_LIST)
        return 0;
    arrayobj_lock_direct(x, nullptr, 0, 0);
    extents_set(x, ac, av);
    arrayobj_unlock(x, nullptr);
    return 0;
}

void* subarray_new(symbol* s, long ac, atom* av)
{
    t_arrayop* x = op_alloc(s_subarray, s);
    if (!x)
        return nullptr;
    arrayobj_setupobject_direct(x, 2, 1);
    // One class serves three box names; only the creation name array.slice selects the exclusive
    // end.
    x->mode = s == gensym("array.slice") ? 1 : 0;
    extents_set(x, ac, av);
    add_atom_cache(x);
    return x;
}

void subarray_bang(t_arrayop* x)
{
    {
        FrameLock f(x, 2, 1);
        const long n = f.count(0);
        const bool slice = x->mode == 1;
        std::vector<atom> out;
        if (n > 0) {
            // The end that comes back is inclusive, hence the + 1 below. With s = 1 and e = 3
            // elements 1, 2, 3 leave; with s = 3 and e = 1 a subarray gives 3, 2, 1 reversed,
            // while a slice gives an empty array.
            const auto [s, e] = cut_extents(x->first, x->second, x->has_end, slice, n);
            if (s <= e)
                out.assign(f.atoms(0) + s, f.atoms(0) + e + 1);
            else if (!slice)
                for (t_atom_long i = s; i >= e; --i)
                    out.push_back(f.atoms(0)[i]);
        }
        set_value(f.out(0), static_cast<long>(out.size()), out.data());
    }
    arrayobj_outlets_send(x);
}

void subarray_assist(t_arrayop* x, void*, long m, long a, char* s)
{
    const bool slice = x->mode == 1;
    assist_text(s, m, a, {"array in", std::string(slice ? "slice" : "subarray") + " extents (0-based)"},
                {std::string(slice ? "sliced array" : "subarray") + " out"});
}

void subarray_helpname(t_arrayop* x, char* s)
{
    helpname(s, x->mode == 1 ? "array.slice" : "array.subarray");
}

// array.remove

kivclass* s_remove = nullptr;

void* remove_new(t_atom_long start, t_atom_long end)
{
    t_arrayop* x = op_alloc(s_remove);
    if (!x)
        return nullptr;
    intin(x, 2);
    intin(x, 1);
    arrayobj_setupobject_direct(x, 1, 1);
    x->first = start;
    x->second = end;
    add_atom_cache(x);
    return x;
}

// A negative start bypasses the removal and copies the input whole. An empty input takes the same
// path, as n - 1 would be no valid position.
void remove_bang(t_arrayop* x)
{
    {
        FrameLock f(x, 1, 1);
        const long n = f.count(0);
        if (x->first < 0 || n == 0) {
            set_value(f.out(0), n, f.atoms(0));
        } else {
            const t_atom_long s = std::min<t_atom_long>(x->first, n - 1);
            // An end of 0 removes the start element alone, and a negative end counts as position
            // 0. With six elements, 2 and 4 remove 2 to 4, 3 and 0 remove only 3, and 3 and -1
            // remove 0 to 3.
            const t_atom_long e = x->second > 0 ? std::min<t_atom_long>(x->second, n - 1) : x->second == 0 ? s : 0;
            // The two may come in either order: 4 and 2 remove the same elements as 2 and 4.
            const t_atom_long lo = std::min(s, e), hi = std::max(s, e);
            std::vector<atom> out(f.atoms(0), f.atoms(0) + lo);
            // hi is at most n - 1, so this range starts no later than the end and is empty when
            // the last element is removed.
            out.insert(out.end(), f.atoms(0) + hi + 1, f.atoms(0) + n);
            set_value(f.out(0), static_cast<long>(out.size()), out.data());
        }
    }
    arrayobj_outlets_send(x);
}

void remove_assist(t_arrayop*, void*, long m, long a, char* s)
{
    assist_text(s, m, a, {"array in", "remove start index (0-based, -1 = bypass)", "remove end index (0-based)"},
                {"array out"});
}

}  // namespace

void index_init()
{
    s_index = op_class("array.index", as_method(index_new), nullptr, sizeof(t_arrayop), 1, 1, as_method(index_bang),
                       as_method(index_assist), atomtype_gimme);
    class_addmethod(s_index, as_method(store_first), "in1", atomtype_long, 0);
    add_offset_attr(s_index, "remainder", "char", 0, nullptr, nullptr, offsetof(t_arrayop, flag),
                    {{"style", "onoff"}, {"label", "Output remainder array"}, {"default", "1"}});
    op_register(s_index, {"array.at"});
}

void indexmap_init()
{
    // The three ARRAYOBJ_OWN flags go with the int, float and list methods added below, which look
    // at the inlet before deciding whether numbers are an array or indices.
    s_indexmap = op_class("array.indexmap", as_method(indexmap_new), as_method(indexmap_free), sizeof(t_indexmap), 1,
                          1, as_method(indexmap_bang), as_method(indexmap_assist), atomtype_gimme, 0,
                          ARRAYOBJ_OWN_INT | ARRAYOBJ_OWN_FLOAT | ARRAYOBJ_OWN_LIST);
    class_addmethod(s_indexmap, as_method(indexmap_int), "int", atomtype_long, 0);
    class_addmethod(s_indexmap, as_method(indexmap_float), "float", atomtype_float, 0);
    class_addmethod(s_indexmap, as_method(indexmap_list), "list", atomtype_gimme, 0);
    op_register(s_indexmap, {});
}

void subarray_init()
{
    s_subarray = op_class("array.subarray", as_method(subarray_new), nullptr, sizeof(t_arrayop), 2, 1,
                          as_method(subarray_bang), as_method(subarray_assist), atomtype_gimme);
    // Replaces the default input handling so that the right inlet can set the extents.
    class_addmethod(s_subarray, as_method(subarray_atomproc), "atomproc", atomtype_cant, 0);
    class_addmethod(s_subarray, as_method(subarray_helpname), "helpname", atomtype_cant, 0);
    op_register(s_subarray, {"array.sub", "array.slice"});
}

void remove_init()
{
    s_remove = op_class("array.remove", as_method(remove_new), nullptr, sizeof(t_arrayop), 1, 1,
                        as_method(remove_bang), as_method(remove_assist), atomtype_long_or_zero, atomtype_long_or_zero);
    class_addmethod(s_remove, as_method(store_first), "in1", atomtype_long, 0);
    class_addmethod(s_remove, as_method(store_second), "in2", atomtype_long, 0);
    op_register(s_remove, {});
}

}  // namespace kiv::objects::arrays
