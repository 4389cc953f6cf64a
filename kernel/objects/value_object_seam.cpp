/*
 * Forwards calls about named array, string and dictionary objects to a replaceable table of
 * function pointers. Each call loads the table once, so its null test and its use see the same
 * table, and a missing table or entry gives an empty answer. The table is not copied, so it must
 * outlive any call that may still be using it.
 */
#include "objects/value_object_seam.h"

#include <atomic>

namespace kiv::objects {

namespace {

// The release store pairs with the acquire loads, so a thread that sees a new table also sees the
// entries filled in before it was installed.
std::atomic<const value_object_seam*> s_table{nullptr};

t_kiv_err none_found(t_atom_long* ac, atom** av, long* found)
{
    if (ac)
        *ac = 0;
    if (av)
        *av = nullptr;
    if (found)
        *found = 0;
    return -1;
}

}  // namespace

void value_object_seam_set(const value_object_seam* table)
{
    s_table.store(table, std::memory_order_release);
}

t_kiv_err arrayobj_toatomlist(symbol* name, t_atom_long* ac, atom** av, long* found)
{
    const value_object_seam* t = s_table.load(std::memory_order_acquire);
    if (t && t->arrayobj_toatomlist)
        return t->arrayobj_toatomlist(name, ac, av, found);
    return none_found(ac, av, found);
}

t_kiv_err stringobj_toatomlist(symbol* name, t_atom_long* ac, atom** av, long* found)
{
    const value_object_seam* t = s_table.load(std::memory_order_acquire);
    if (t && t->stringobj_toatomlist)
        return t->stringobj_toatomlist(name, ac, av, found);
    return none_found(ac, av, found);
}

symbol* valueobj_namefromptr(symbol* name_space, void* x)
{
    const value_object_seam* t = s_table.load(std::memory_order_acquire);
    return (t && t->namefromptr) ? t->namefromptr(name_space, x) : nullptr;
}

void* valueobj_register(symbol* name_space, void* x, symbol** name)
{
    const value_object_seam* t = s_table.load(std::memory_order_acquire);
    return (t && t->registerobj) ? t->registerobj(name_space, x, name) : nullptr;
}

void valueobj_unregister(symbol* name_space, void* x)
{
    const value_object_seam* t = s_table.load(std::memory_order_acquire);
    if (t && t->unregister)
        t->unregister(name_space, x);
}

}  // namespace kiv::objects
