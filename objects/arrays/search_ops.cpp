// Operators that look for values and compare arrays: array.indexof, array.compare and
// array.change.
#include <climits>
#include <string_view>
#include <vector>

#include "arrays/array_op.h"
#include "arrays/array_ops.h"
#include "boxes/box_common.h"
#include "common/method_cast.h"
#include "kiv/dictformat.h"
#include "valueobj/valueobj.h"

using kiv::objects::as_method;

namespace kiv::objects::arrays {
namespace {

// Two value inlets, then either one plain outlet, or a value outlet with an int outlet on its
// right; the arguments set attributes.
void* with_attrs(kivclass* c, long outcount, long ac, atom* av)
{
    t_arrayop* x = op_alloc(c);
    if (!x)
        return nullptr;
    if (outcount > 0)
        x->plain[1] = intout(x);
    arrayobj_setupobject_direct(x, 2, outcount);
    if (outcount == 0)
        x->plain[0] = outlet_new(x, nullptr);
    attr_args_process(x, static_cast<short>(ac), av);
    return x;
}

// array.indexof: inlet 0 the search term, inlet 1 the array searched.

kivclass* s_indexof = nullptr;

void* indexof_new(symbol*, long ac, atom* av)
{
    return with_attrs(s_indexof, 0, ac, av);
}

// The atoms of an element that is an array (an atom array, or the reference of a registered
// one) compared with the term: 0 equal, 1 different, -1 not an array.
long compare_with_array(const atom& element, long ac, const atom* av)
{
    t_atomarray* a = nullptr;
    if (element.a_type == atomtype_object && element.a_w.w_obj &&
        object_classname(element.a_w.w_obj) == gensym("atomarray")) {
        a = static_cast<t_atomarray*>(element.a_w.w_obj);
        object_retain(a);
    } else if (element.a_type == atomtype_symbol &&
               std::string_view(element.a_w.w_sym->name).rfind("obj:array:", 0) == 0) {
        a = arrayobj_findregistered_retain(element.a_w.w_sym);
    }
    if (!a)
        return -1;
    atomarray_rdlock(a);
    const long r = dictionary_atoms_compare(ac, av, static_cast<long>(a->count), a->atoms, 0) ? 1 : 0;
    atomarray_rdunlock(a);
    object_release(a);
    return r;
}

void indexof_bang(t_arrayop* x)
{
    FrameLock f(x, 2, 0);
    const long terms = f.count(0);
    const atom* term = f.atoms(0);
    std::vector<atom> found;
    for (long j = x->offset; j < f.count(1); ++j) {
        const atom& element = f.atoms(1)[j];
        const bool match = terms == 1 ? arrayobj_compare_atoms_complex(&element, term) == 0
                                      : compare_with_array(element, terms, term) == 0;
        if (!match)
            continue;
        found.emplace_back();
        atom_setlong(&found.back(), j);
        // One message holds at most SHRT_MAX atoms.
        if (!x->flag || found.size() == SHRT_MAX)
            break;
    }
    f.unlock();
    if (found.empty())
        outlet_int(x->plain[0], -1);
    else
        outlet_list(x->plain[0], gensym("list"), static_cast<short>(found.size()), found.data());
}

void indexof_assist(t_arrayop*, void*, long m, long a, char* s)
{
    assist_text(s, m, a, {"array in (search term)", "array in"}, {"index out"});
}

// array.compare, array.change: equal in order, or with "unordered" in any order.

bool arrays_equal(const FrameLock& f, bool unordered)
{
    return dictionary_atoms_compare(f.count(0), f.atoms(0), f.count(1), f.atoms(1), unordered ? 1 : 0) == 0;
}

kivclass* s_compare = nullptr;

void* compare_new(symbol*, long ac, atom* av)
{
    return with_attrs(s_compare, 0, ac, av);
}

void compare_bang(t_arrayop* x)
{
    FrameLock f(x, 2, 0);
    const bool equal = arrays_equal(f, x->flag != 0);
    f.unlock();
    outlet_int(x->plain[0], equal ? 1 : 0);
}

void compare_assist(t_arrayop*, void*, long m, long a, char* s)
{
    assist_text(s, m, a, {"array in", "array in"}, {"1 if equivalent, 0 if different"});
}

kivclass* s_change = nullptr;

void* change_new(symbol*, long ac, atom* av)
{
    return with_attrs(s_change, 1, ac, av);
}

void change_bang(t_arrayop* x)
{
    // The locks in the frame's order (inlets, then the outlet), none given up on the way: the
    // left value is read throughout.
    FrameLock f(x, 2, 0);
    const bool differ = !arrays_equal(f, x->flag != 0);
    if (differ) {
        // The right value becomes the one compared with next time, under its own write lock.
        t_atomarray* previous = f.in(1);
        atomarray_rdunlock(previous);
        atomarray_setatoms_clone(previous, f.count(0), f.atoms(0));
        atomarray_rdlock(previous);
        if (t_arrayobj_outlet* out = arrayobj_outlet_nth(x, 0)) {
            atomarray_wrlock(out->value);
            set_value(out->value, f.count(0), f.atoms(0));
            atomarray_wrunlock(out->value);
        }
    }
    f.unlock();
    outlet_int(x->plain[1], differ ? 1 : 0);
    if (differ)
        arrayobj_outlets_send(x);
}

void change_assist(t_arrayop*, void*, long m, long a, char* s)
{
    assist_text(s, m, a, {"array in", "array in"}, {"array out if changed", "1 if different, 0 if equivalent"});
}

void add_unordered(kivclass* c)
{
    add_offset_attr(c, "unordered", "char", 0, nullptr, nullptr, offsetof(t_arrayop, flag),
                    {{"style", "onoff"}, {"label", "Ignore Order"}, {"default", "0"}});
}

}  // namespace

void indexof_init()
{
    s_indexof = op_class("array.indexof", as_method(indexof_new), nullptr, sizeof(t_arrayop), 2, 0,
                         as_method(indexof_bang), as_method(indexof_assist), atomtype_gimme);
    add_offset_attr(s_indexof, "all", "char", 0, nullptr, nullptr, offsetof(t_arrayop, flag),
                    {{"style", "onoff"}, {"label", "Output all matching indices"}, {"default", "0"}});
    add_offset_attr(s_indexof, "offset", "long", 0, nullptr, nullptr, offsetof(t_arrayop, offset),
                    {{"label", "Offset in array to begin search"}, {"default", "0"}, {"min", "0"}});
    attr_addfilter_clip(class_attr_get(s_indexof, gensym("offset")), 0, 0, 1, 0);
    op_register(s_indexof, {});
}

void compare_init()
{
    s_compare = op_class("array.compare", as_method(compare_new), nullptr, sizeof(t_arrayop), 2, 0,
                         as_method(compare_bang), as_method(compare_assist), atomtype_gimme);
    add_unordered(s_compare);
    op_register(s_compare, {});
    s_change = op_class("array.change", as_method(change_new), nullptr, sizeof(t_arrayop), 2, 1,
                        as_method(change_bang), as_method(change_assist), atomtype_gimme);
    add_unordered(s_change);
    op_register(s_change, {});
}

}  // namespace kiv::objects::arrays
