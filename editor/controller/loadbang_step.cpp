// Boxes made by an edit: their loadbang when the transaction ends, and the parameter hub's
// reset of them.
#include "controller/controller_internal.h"
#include "kiv/atom.h"
#include "kiv/jaccess.h"
#include "kiv/jloadbang.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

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
    // Taken first: a loadbang may start another edit.
    t_atom_long count = x->newboxcount;
    atom* boxes = x->newboxes;
    x->newboxes = nullptr;
    x->newboxcount = 0;
    static symbol* s_loadbang = gensym("loadbang");
    for (t_atom_long i = 0; i < count; ++i) {
        auto* box = static_cast<object*>(atom_getobj(boxes + i));
        if (!box)
            continue;
        object_detach_byptr(x, box);
        object* o = jbox_get_object(box);
        if (o && zgetfn(o, s_loadbang))
            object_method(o, s_loadbang);
    }
    t_jpatcher* top = x->patcher ? jpatcher_get_toppatcher(x->patcher) : nullptr;
    if (auto* hub = top ? static_cast<object*>(object_method(top, gensym("gethub"), nullptr)) : nullptr)
        object_method(hub, gensym("backtodefault_selected"), reinterpret_cast<void*>(count), boxes);
    sysmem_freeptr(boxes);
}

}
