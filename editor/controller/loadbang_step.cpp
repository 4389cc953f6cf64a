// Boxes made by an edit: their loadbang when the transaction ends, and the parameter hub's
// reset of them.
#include "controller/controller_internal.h"
#include "kiv/atom.h"
#include "kiv/jaccess.h"
#include "kiv/jloadbang.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::editor::controller {
namespace {

void clear_entries(t_atom_long count, atom* boxes, void* box)
{
    for (t_atom_long i = 0; i < count; ++i)
        if (atom_getobj(boxes + i) == box)
            atom_setobj(boxes + i, nullptr);
}

}  // namespace

void forget_box(t_jpatchercontroller* x, void* box)
{
    clear_entries(x->newboxcount, x->newboxes, box);
    for (auto* d = static_cast<Delivery*>(x->delivering); d; d = d->outer)
        clear_entries(d->count, d->boxes, box);
}

}  // namespace kiv::editor::controller

extern "C" {

void jpatchercontroller_addnewbox(t_jpatchercontroller* x, object* box)
{
    if (!x || !box)
        return;
    auto bytes = static_cast<t_ptr_uint>(x->newboxcount + 1) * sizeof(atom);
    auto* grown = reinterpret_cast<atom*>(x->newboxes ? sysmem_resizeptr(x->newboxes, bytes) : sysmem_newptr(bytes));
    if (!grown)
        return;
    x->newboxes = grown;
    atom_setobj(x->newboxes + x->newboxcount++, box);
    object_attach_byptr_register(x, box, gensym("nobox"));
}

void jpatchercontroller_endtransaction_loadbang(t_jpatchercontroller* x)
{
    if (!x)
        return;
    loadbang_resume();
    if (!x->newboxes)
        return;
    // Taken first: a loadbang may start another edit. The controller stays attached to the
    // boxes until the hub has had them, so a box that a loadbang frees leaves its entries empty.
    using kiv::editor::controller::Delivery;
    Delivery d{x->newboxcount, x->newboxes, static_cast<Delivery*>(x->delivering)};
    x->newboxes = nullptr;
    x->newboxcount = 0;
    x->delivering = &d;
    static symbol* s_loadbang = gensym("loadbang");
    for (t_atom_long i = 0; i < d.count; ++i) {
        auto* box = static_cast<object*>(atom_getobj(d.boxes + i));
        object* o = box ? jbox_get_object(box) : nullptr;
        if (o && zgetfn(o, s_loadbang))
            object_method(o, s_loadbang);
    }
    t_jpatcher* top = x->patcher ? jpatcher_get_toppatcher(x->patcher) : nullptr;
    if (auto* hub = top ? static_cast<object*>(object_method(top, gensym("gethub"), nullptr)) : nullptr)
        object_method(hub, gensym("backtodefault_selected"), reinterpret_cast<void*>(d.count), d.boxes);
    x->delivering = d.outer;
    for (t_atom_long i = 0; i < d.count; ++i)
        if (auto* box = atom_getobj(d.boxes + i))
            object_detach_byptr(x, box);
    sysmem_freeptr(d.boxes);
}

}
