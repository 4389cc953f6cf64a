// The preset box's link to a pattrstorage box of its patcher, which then keeps the slots.
#include <vector>

#include "kiv/atomarray.h"
#include "kiv/jaccess.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jnames.h"
#include "kiv/object.h"
#include "kiv/registry.h"
#include "kiv/sysmem.h"
#include "objects/object_live.h"
#include "preset/preset_box.h"

namespace kiv::controls::preset {
namespace {

// The slot numbers the storage holds: "usedslotlist" answers a count and a block it allots.
std::vector<t_atom_long> used_slots(object* storage)
{
    // The block passes to this function, which copies the numbers out and frees it, so callers get
    // a plain vector.
    long count = 0;
    long* block = nullptr;
    object_method(storage, sym("usedslotlist"), &count, &block);
    std::vector<t_atom_long> slots;
    for (long i = 0; block && i < count; ++i)
        slots.push_back(block[i]);
    if (block)
        sysmem_freeptr(block);
    return slots;
}

}  // namespace

// Looks the storage up by name when first needed, and again once the remembered object is no
// longer usable. False means no name, no such box, or the preset box itself.
bool pattr_attached(t_preset* x)
{
    if (!x->pattrstorage || x->pattrstorage == sym(""))
        return false;
    if (x->pattr && kiv::objects::live_object_usable(x->pattr))
        return true;
    x->pattr = nullptr;
    auto* patcher = reinterpret_cast<t_jpatcher*>(jbox_get_patcher(self(x)));
    t_jbox* box = patcher ? jpatcher_resolvebox(patcher, x->pattrstorage, nullptr) : nullptr;
    object* storage = box ? jbox_get_object(reinterpret_cast<object*>(box)) : nullptr;
    if (!storage || storage == self(x))
        return false;
    object_attach_byptr_register(x, storage, sym("box"));
    x->pattr = storage;
    // Marks the slots the storage already holds, so they show as stored here. Numbers below 1 are
    // passed over.
    for (t_atom_long n : used_slots(storage))
        if (t_preobj* slot = n > 0 ? slot_make(x, static_cast<long>(n)) : nullptr)
            slot->set = 1;
    return true;
}

// Detaches from the object before its pointer is dropped, and does nothing when no storage is
// named.
void pattr_detach(t_preset* x)
{
    if (!x->pattrstorage || x->pattrstorage == sym(""))
        return;
    if (x->pattr && kiv::objects::live_object_usable(x->pattr))
        object_detach_byptr(x, x->pattr);
    x->pattr = nullptr;
    x->pattrstorage = sym("");
    // While the box is busy, its slots and current mark are left alone. Otherwise they are
    // emptied, as their marks stood for the storage's slots.
    if (x->busy || !x->slots)
        return;
    for (t_preobj* slot : *x->slots)
        slot_empty(slot);
    x->current = 0;
    jbox_redraw(&x->b);
}

// An empty name counts as none, so callers need to test only for null.
symbol* pattr_slotname(t_preset* x, long n)
{
    if (!pattr_attached(x))
        return nullptr;
    auto* name = static_cast<symbol*>(object_method(x->pattr, sym("slotname_get"), static_cast<t_atom_long>(n)));
    return name && name->name[0] ? name : nullptr;
}

}  // namespace kiv::controls::preset
