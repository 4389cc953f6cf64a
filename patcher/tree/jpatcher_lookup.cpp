// Boxes by index, id and scripting name, and new box ids.
#include "box/jbox_internal.h"
#include "kiv/atom.h"
#include "kiv/hashtab.h"
#include "kiv/jtree.h"
#include "kiv/linklist.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

extern "C" {

t_jbox* jpatcher_getnthobject(t_jpatcher* p, t_atom_long index)
{
    // Negative indexes are turned away here; the upper end is left to linklist_getindex.
    if (!p || !p->boxes || index < 0)
        return nullptr;
    return static_cast<t_jbox*>(linklist_getindex(p->boxes, index));
}

// A null patcher and one without boxes both succeed with count 0 and a null array; -1 means a
// missing output or no memory. The caller frees the array.
t_kiv_err jpatcher_getboxes(t_jpatcher* p, t_atom_long* count, atom** boxes)
{
    if (!count || !boxes)
        return -1;
    *count = 0;
    *boxes = nullptr;
    const t_atom_long n = (p && p->boxes) ? linklist_getsize(p->boxes) : 0;
    if (n <= 0)
        return 0;
    *boxes = reinterpret_cast<atom*>(sysmem_newptr(static_cast<t_ptr_uint>(sizeof(atom) * n)));
    if (!*boxes)
        return -1;
    // The atoms refer to the boxes themselves, in list order, so they are of use only while those
    // boxes live.
    for (t_atom_long i = 0; i < n; ++i)
        atom_setobj(*boxes + i, linklist_getindex(p->boxes, i));
    *count = n;
    return 0;
}

t_jbox* jpatcher_getboxfromid(t_jpatcher* p, symbol* id)
{
    return kiv::patcher::box_from_id(p, id);
}

t_atom_long jpatcher_findboxfromid(t_jbox* b, symbol* id)
{
    // Comparing pointers is enough, since equal names share one symbol.
    return b && id && jbox_isbox(b) && b->b_id == id ? 1 : 0;
}

// A symbol is taken as a box id, not as a scripting name, and an object atom as the box itself.
// Other atoms, such as numbers, give null.
t_jbox* jpatcher_boxfromatom(t_jpatcher* p, const atom* a)
{
    if (!p || !a)
        return nullptr;
    if (atom_gettype(a) == atomtype_symbol)
        return kiv::patcher::box_from_id(p, atom_getsym(a));
    if (atom_gettype(a) == atomtype_object)
        return kiv::patcher::box_in(p, atom_getobj(a));
    return nullptr;
}

symbol* jpatcher_newobjid(t_jpatcher* p)
{
    return p ? kiv::patcher::new_box_id(p) : nullptr;
}

// Succeeds with count 0 and null names when no box has a name. Otherwise the caller frees the
// array, but not the symbols in it.
t_kiv_err jpatcher_getboxnames(t_jpatcher* p, t_atom_long* count, symbol*** names)
{
    if (!count || !names)
        return -1;
    *count = 0;
    *names = nullptr;
    if (!p || !p->boxes)
        return 0;
    const t_atom_long n = linklist_getsize(p->boxes);
    if (n <= 0)
        return 0;
    // Sized for the case that every box is named. With 10 boxes of which 3 have names, the block
    // has room for 10 and the count is 3.
    auto out = reinterpret_cast<symbol**>(sysmem_newptr(static_cast<t_ptr_uint>(sizeof(symbol*) * n)));
    if (!out)
        return -1;
    t_atom_long k = 0;
    for (t_atom_long i = 0; i < n; ++i) {
        auto b = static_cast<t_jbox*>(linklist_getindex(p->boxes, i));
        // Entries that are not boxes, and boxes with a missing or empty name, take no slot, so the
        // names lie next to each other.
        if (jbox_isbox(b) && b->b_name && b->b_name->name[0])
            out[k++] = b->b_name;
    }
    if (k == 0) {
        // With no names the block is freed here, because a caller that sees null has nothing to
        // free.
        sysmem_freeptr(out);
        return 0;
    }
    *count = k;
    *names = out;
    return 0;
}

t_jbox* jpatcher_getnamedbox(t_jpatcher* p, symbol* name)
{
    return kiv::patcher::box_from_varname(p, name);
}

}
