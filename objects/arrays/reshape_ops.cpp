// Operators that reshape arrays: array.flatten removes nesting, array.group cuts the elements
// that arrive into arrays of a fixed size, array.insert puts one array into another.
#include <algorithm>
#include <vector>

#include "arrays/array_op.h"
#include "arrays/array_ops.h"
#include "boxes/box_common.h"
#include "common/method_cast.h"

using kiv::objects::as_method;

namespace kiv::objects::arrays {
namespace {

// array.flatten: mode 0 removes every level of nesting, mode 1 the outermost only.

kivclass* s_flatten = nullptr;

void* flatten_new(symbol*, long ac, atom* av)
{
    t_arrayop* x = op_alloc(s_flatten);
    if (!x)
        return nullptr;
    arrayobj_setupobject_direct(x, 1, 1);
    attr_args_process(x, static_cast<short>(ac), av);
    return x;
}

// Appends the atoms of av to out in order, opening nested arrays on the way. With deep set it
// calls itself for each level, so 1 [2 [3]] gives 1 2 3; without it only the outer level is
// opened, giving 1 2 [3]. An empty nested array adds nothing. Objects are copied without being
// retained, so out must be used while the caller's arrays are still locked.
void flatten_into(const atom* av, long ac, bool deep, std::vector<atom>& out)
{
    for (long i = 0; i < ac; ++i) {
        t_atomarray* nested = nested_array(av[i]);
        if (!nested) {
            out.push_back(av[i]);
            continue;
        }
        // In deep mode this read lock stays held while the levels below are opened, since the
        // recursion reads straight from nested->atoms.
        atomarray_rdlock(nested);
        if (deep)
            flatten_into(nested->atoms, static_cast<long>(nested->count), true, out);
        else
            out.insert(out.end(), nested->atoms, nested->atoms + nested->count);
        atomarray_rdunlock(nested);
    }
}

void flatten_bang(t_arrayop* x)
{
    {
        FrameLock f(x, 1, 1);
        std::vector<atom> out;
        flatten_into(f.atoms(0), f.count(0), x->mode == 0, out);
        // Stored inside the block because out only borrows its objects; sending waits until the
        // block has released the locks.
        set_value(f.out(0), static_cast<long>(out.size()), out.data());
    }
    arrayobj_outlets_send(x);
}

void flatten_assist(t_arrayop*, void*, long m, long a, char* s)
{
    assist_text(s, m, a, {"array in"}, {"flattened array out"});
}

// array.group: the value outlet's array holds the group being filled.

kivclass* s_group = nullptr;

void* group_new(t_atom_long g)
{
    t_arrayop* x = op_alloc(s_group);
    if (!x)
        return nullptr;
    intin(x, 1);
    arrayobj_setupobject_direct(x, 1, 1);
    // A negative size becomes 0, and with 0 group_bang never closes a group by itself: elements
    // gather until a bang finds the value inlet empty.
    x->first = std::max<t_atom_long>(g, 0);
    return x;
}

// Atoms carried past the locks, one reference held for each object among them.
class HeldAtoms {
public:
    explicit HeldAtoms(std::vector<atom> atoms) : atoms_(std::move(atoms))
    {
        for (const atom& a : atoms_)
            if (a.a_type == atomtype_object && a.a_w.w_obj)
                object_retain(a.a_w.w_obj);
    }
    ~HeldAtoms()
    {
        for (const atom& a : atoms_)
            if (a.a_type == atomtype_object && a.a_w.w_obj)
                object_release(a.a_w.w_obj);
    }
    // Copying would add releases with no matching retain, so only moving is allowed, and it
    // empties the source so that the source's destructor releases nothing.
    HeldAtoms(const HeldAtoms&) = delete;
    HeldAtoms& operator=(const HeldAtoms&) = delete;
    HeldAtoms(HeldAtoms&& o) noexcept : atoms_(std::move(o.atoms_)) { o.atoms_.clear(); }
    HeldAtoms& operator=(HeldAtoms&&) = delete;

    long size() const { return static_cast<long>(atoms_.size()); }
    const atom* data() const { return atoms_.data(); }

private:
    std::vector<atom> atoms_;
};

// Joins the group kept in the outlet's array with the new elements and sends each full group. With
// size 3, a kept 1 2 and an incoming 3 4 5 6 7, it sends 1 2 3 and 4 5 6 and keeps 7. If no group
// fills up, the elements are stored and nothing is sent.
void group_bang(t_arrayop* x)
{
    FrameLock f(x, 1, 1);
    t_atomarray* group = f.out(0);
    if (!group)
        return;
    if (f.count(0) == 0) {
        // A plain "bang" flushes the group as it is.
        f.unlock();
        arrayobj_outlets_send(x);
        f.relock();
        atomarray_dispose_nolock(group);
        return;
    }
    std::vector<atom> current(group->atoms, group->atoms + group->count);
    current.insert(current.end(), f.atoms(0), f.atoms(0) + f.count(0));
    const auto size = static_cast<size_t>(x->first);
    std::vector<HeldAtoms> finished;
    if (size > 0) {
        size_t from = 0;
        for (; current.size() - from >= size; from += size)
            finished.emplace_back(std::vector<atom>(current.begin() + static_cast<std::ptrdiff_t>(from),
                                                    current.begin() + static_cast<std::ptrdiff_t>(from + size)));
        current.erase(current.begin(), current.begin() + static_cast<std::ptrdiff_t>(from));
    }
    // The remainder is retained before the inlet and the group are overwritten, since those arrays
    // may hold the last references to its objects.
    const HeldAtoms rest(std::move(current));
    // Emptying the inlet keeps these elements from being added twice and lets the next plain
    // "bang" be seen as a flush.
    atomarray_dispose_nolock(f.in(0));
    if (finished.empty()) {
        set_value(group, rest.size(), rest.data());
        return;
    }
    f.unlock();
    // The outlet's array carries both the finished groups and the one being filled, so each group
    // is written under the lock and sent without it, and the remainder goes in last.
    for (const HeldAtoms& one : finished) {
        f.relock();
        set_value(f.out(0), one.size(), one.data());
        f.unlock();
        arrayobj_outlets_send(x);
    }
    f.relock();
    set_value(f.out(0), rest.size(), rest.data());
}

void group_clear(t_arrayop* x)
{
    FrameLock f(x, 1, 1);
    atomarray_dispose_nolock(f.in(0));
    if (f.out(0))
        atomarray_dispose_nolock(f.out(0));
}

// A new size also discards the waiting input and the partly filled group, so elements gathered
// under the old size do not end up in a group of the new one.
void group_in1(t_arrayop* x, t_atom_long g)
{
    store_first(x, std::max<t_atom_long>(g, 0));
    group_clear(x);
}

void group_assist(t_arrayop* x, void*, long m, long a, char* s)
{
    const std::string size = "number of elements to group (currently " + std::to_string(x->first) + ")";
    assist_text(s, m, a, {"array in", size}, {"grouped array"});
}

// array.insert

kivclass* s_insert = nullptr;

void* insert_new(symbol*, long ac, atom* av)
{
    t_arrayop* x = op_alloc(s_insert);
    if (!x)
        return nullptr;
    intin(x, 2);
    arrayobj_setupobject_direct(x, 2, 1);
    x->first = long_arg(ac, av, 0);
    return x;
}

void insert_bang(t_arrayop* x)
{
    {
        FrameLock f(x, 2, 1);
        const long e = f.count(0);
        const t_atom_long p = x->first;
        // Turns the position into an index from 0 to e, which both slices of the left array below
        // rely on. With four elements, 9 is limited to 4 and appends; -1 gives -1 + 4 + 1 = 4,
        // also the end; -2 gives 3, before the last element; -9 gives -4 and is raised to 0.
        const auto at = static_cast<long>(p >= 0 ? std::min<t_atom_long>(p, e) : std::max<t_atom_long>(p + e + 1, 0));
        std::vector<atom> out(f.atoms(0), f.atoms(0) + at);
        out.insert(out.end(), f.atoms(1), f.atoms(1) + f.count(1));
        out.insert(out.end(), f.atoms(0) + at, f.atoms(0) + e);
        set_value(f.out(0), static_cast<long>(out.size()), out.data());
    }
    arrayobj_outlets_send(x);
}

void insert_assist(t_arrayop*, void*, long m, long a, char* s)
{
    assist_text(s, m, a, {"array in", "array in (to insert)", "position in array to insert"}, {"array out"});
}

}  // namespace

void flatten_init()
{
    s_flatten = op_class("array.flatten", as_method(flatten_new), nullptr, sizeof(t_arrayop), 1, 1,
                         as_method(flatten_bang), as_method(flatten_assist), atomtype_gimme);
    // The order of enumvals must follow the numbers: index 0 is the recursive mode that
    // flatten_bang tests for.
    add_offset_attr(s_flatten, "mode", "long", 0, nullptr, nullptr, offsetof(t_arrayop, mode),
                    {{"style", "enumindex"},
                     {"enumvals", "\"Recursive Sequential\" \"Simple Sequential\""},
                     {"label", "Flatten Mode"},
                     {"default", "0"}});
    attr_addfilter_clip(class_attr_get(s_flatten, gensym("mode")), 0, 1, 1, 1);
    op_register(s_flatten, {});
}

void group_init()
{
    s_group = op_class("array.group", as_method(group_new), nullptr, sizeof(t_arrayop), 1, 1, as_method(group_bang),
                       as_method(group_assist), atomtype_long_or_zero);
    class_addmethod(s_group, as_method(group_clear), "clear", 0);
    class_addmethod(s_group, as_method(group_in1), "in1", atomtype_long, 0);
    op_register(s_group, {});
}

void insert_init()
{
    s_insert = op_class("array.insert", as_method(insert_new), nullptr, sizeof(t_arrayop), 2, 1,
                        as_method(insert_bang), as_method(insert_assist), atomtype_gimme);
    class_addmethod(s_insert, as_method(store_first), "in2", atomtype_long, 0);
    op_register(s_insert, {});
}

}  // namespace kiv::objects::arrays
