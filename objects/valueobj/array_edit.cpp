// Element operations of the array box at an index or an index path.
#include <cstdio>
#include <cstring>
#include <vector>

#include "valueobj/array_box.h"
#include "valueobj/value_atoms.h"
#include "valueobj/value_frame.h"

namespace {

// Picks the lock at_path takes on the box's array: shared for a read, exclusive for a change.
enum class Access { read, write };

// The indices of a number or of a path symbol ("2[1]", "[2][1]"); empty when none reads.
std::vector<long> index_path(const atom* a)
{
    std::vector<long> path;
    if (!a)
        return path;
    if (a->a_type == atomtype_long || a->a_type == atomtype_float) {
        path.push_back(static_cast<long>(atom_getlong(a)));
        return path;
    }
    if (a->a_type != atomtype_symbol)
        return path;
    for (const char* p = a->a_w.w_sym->name; p && *p;) {
        long n = 0;
        // Only a bracketed step needs the second format; the bare number is tried first because a
        // path may open without brackets.
        if (std::sscanf(p, "%ld", &n) != 1 && std::sscanf(p, "[%ld]", &n) != 1)
            break;
        path.push_back(n);
        // The search starts one past p, or a step that itself begins with "[" would be found again
        // and the loop would not end. "2[1]" reads 2, moves on to "[1]" and reads 1.
        p = std::strchr(p + 1, '[');
    }
    return path;
}

bool is_array(const atom& a)
{
    return a.a_type == atomtype_object && a.a_w.w_obj && object_classname(a.a_w.w_obj) == gensym("atomarray");
}

// Runs op(array reached, last index) under the box's array lock; -1 for a bad path.
template <class Op>
t_kiv_err at_path(t_arrayobj* x, const atom* index, Access access, Op op)
{
    const std::vector<long> path = index_path(index);
    if (path.empty() || !x->array)
        return -1;
    // This lock is held until op returns, so op has to work with the _nolock calls.
    if (access == Access::read)
        atomarray_rdlock(x->array);
    else
        atomarray_wrlock(x->array);
    t_atomarray* a = x->array;
    t_kiv_err err = 0;
    // Each step before the last must land on a nested array. For "2[1]", element 2 of the box's
    // array has to be an atomarray, and op then gets that array with index 1.
    for (size_t step = 0; step + 1 < path.size(); ++step) {
        long i = path[step];
        if (i < 0)
            i += static_cast<long>(a->count);
        if (i < 0 || i >= a->count || !is_array(a->atoms[i])) {
            err = -1;
            break;
        }
        a = static_cast<t_atomarray*>(a->atoms[i].a_w.w_obj);
    }
    if (err == 0) {
        long last = path.back();
        // A negative index counts from the end: with 3 elements, -1 becomes 2, while -4 becomes -1
        // and stays out of range. The range check is left to op, because insert accepts an index
        // that the other operations refuse.
        if (last < 0)
            last += static_cast<long>(a->count);
        err = op(a, last);
    }
    if (access == Access::read)
        atomarray_rdunlock(x->array);
    else
        atomarray_wrunlock(x->array);
    return err;
}

// Converts the arguments: named values become owned copies.
std::vector<atom> converted(long ac, const atom* av)
{
    std::vector<atom> out(static_cast<size_t>(ac > 0 ? ac : 0));
    // The list shrinks to the count the conversion returns, so index_and_value has to check its
    // size again.
    out.resize(static_cast<size_t>(dictobj_convertatoms_impl(ac, av, out.data(), 1)));
    return out;
}

// Whether the atom is an owned copy made by the conversion (not in the source list).
bool made_by_conversion(const atom& a, long ac, const atom* av)
{
    if (a.a_type != atomtype_object)
        return false;
    // An object whose pointer also stands in the source was passed through and still belongs to
    // the caller; freeing it here would free it under the caller.
    for (long i = 0; i < ac; ++i)
        if (av[i].a_type == atomtype_object && av[i].a_w.w_obj == a.a_w.w_obj)
            return false;
    return true;
}

void free_conversions(const std::vector<atom>& list, size_t from, long ac, const atom* av)
{
    for (size_t i = from; i < list.size(); ++i)
        if (made_by_conversion(list[i], ac, av))
            object_free(list[i].a_w.w_obj);
}

// The common course of insert and replace: list[0] is the index, list[1] the value, and copies
// made from further arguments are freed at once. After success the array keeps the value. After a
// failure a converted copy is freed here, while an object the caller passed in is left alone.
template <class Op>
t_kiv_err index_and_value(t_arrayobj* x, long ac, const atom* av, Op op)
{
    if (ac < 2)
        return -1;
    std::vector<atom> list = converted(ac, av);
    if (list.size() < 2) {
        free_conversions(list, 0, ac, av);
        return -1;
    }
    free_conversions(list, 2, ac, av);
    atom value = list[1];
    t_kiv_err err = at_path(x, &list[0], Access::write, [&](t_atomarray* a, long i) { return op(a, i, value); });
    if (err != 0 && made_by_conversion(value, ac, av))
        object_free(value.a_w.w_obj);
    if (err == 0)
        kiv::objects::arrayobj_changed(x);
    return err;
}

}  // namespace

namespace kiv::objects {

t_kiv_err arrayobj_get(t_arrayobj* x, const atom* index, atom* element)
{
    return at_path(x, index, Access::read, [&](t_atomarray* a, long i) -> t_kiv_err {
        if (i < 0 || i >= a->count)
            return -1;
        *element = a->atoms[i];
        // The reference is taken while the read lock is still held, so that a writer cannot remove
        // the object first. The caller has to release it.
        if (element->a_type == atomtype_object && element->a_w.w_obj)
            object_retain(element->a_w.w_obj);
        return 0;
    });
}

t_kiv_err arrayobj_delete(t_arrayobj* x, const atom* index)
{
    t_kiv_err err = at_path(x, index, Access::write, [](t_atomarray* a, long i) -> t_kiv_err {
        if (i < 0 || i >= a->count)
            return -1;
        atomarray_deleteindex_nolock(a, i, 1);
        return 0;
    });
    if (err == 0)
        arrayobj_changed(x);
    return err;
}

t_kiv_err arrayobj_insert(t_arrayobj* x, long ac, const atom* av)
{
    return index_and_value(x, ac, av, [](t_atomarray* a, long i, const atom& value) -> t_kiv_err {
        if (i < 0)
            return -1;
        // An index past the end appends: 10 in an array of 3 becomes 3.
        if (i > a->count)
            i = static_cast<long>(a->count);
        // Success is judged by the growth of count, so that index_and_value frees its copy when
        // nothing went in.
        const t_atom_long before = a->count;
        atomarray_insertatom_atindex_nolock(a, i, &value);
        return a->count > before ? 0 : -1;
    });
}

t_kiv_err arrayobj_replace(t_arrayobj* x, long ac, const atom* av)
{
    return index_and_value(x, ac, av, [](t_atomarray* a, long i, const atom& value) -> t_kiv_err {
        if (i < 0 || i >= a->count)
            return -1;
        // The old atom is saved before its slot is overwritten. Its object is freed only once the
        // new value is in place, and only if the array reached, which may be a nested one, owns
        // its objects.
        atom old = a->atoms[i];
        if (atomarray_setindex_nolock(a, i, &value) != 0)
            return -1;
        if ((a->flags & ATOMARRAY_FLAG_OWNS_OBJECTS) && old.a_type == atomtype_object && old.a_w.w_obj)
            object_free(old.a_w.w_obj);
        return 0;
    });
}

void arrayobj_add(t_arrayobj* x, long ac, const atom* av, bool front)
{
    if (ac <= 0 || !av || !x->array)
        return;
    // Conversion runs before the write lock is taken, so other users of the array do not wait for
    // the copying.
    std::vector<atom> list = converted(ac, av);
    atomarray_wrlock(x->array);
    if (front)
        atomarray_prependatoms_nolock(x->array, static_cast<long>(list.size()), list.data());
    else
        atomarray_appendatoms_nolock(x->array, static_cast<long>(list.size()), list.data());
    atomarray_wrunlock(x->array);
    arrayobj_changed(x);
}

}  // namespace kiv::objects
