// Subclassing: links a new class to a registered superclass and gives it the superclass's
// shape, functions, methods and copies of its attributes.
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/hashtab.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace {

void inherit_methods(kivclass* super, kivclass* sub)
{
    messlist* list = super->message_list;
    if (!list)
        return;
    for (t_atom_long i = 2; i < super->message_count && list[i].selector; ++i) {
        const messlist& e = list[i];
        const char* t = e.types;
        class_addmethod(sub, e.method, e.selector->name, t[0], t[1], t[2], t[3], t[4], t[5], t[6], 0);
    }
}

void inherit_attributes(kivclass* super, kivclass* sub)
{
    static symbol* s_clone = gensym("object_clone");
    if (!super->attributes)
        return;
    t_atom_long count = 0;
    symbol** names = nullptr;
    if (hashtab_getkeys(super->attributes, &count, &names) != 0 || !names)
        return;
    for (t_atom_long i = 0; i < count; ++i) {
        void* attr = nullptr;
        if (hashtab_lookup(super->attributes, names[i], &attr) != 0 || !attr)
            continue;
        if (void* clone = object_method(attr, s_clone))
            class_addattr(sub, clone);
    }
    sysmem_freeptr(names);
}

}  // namespace

extern "C" KIV_EXPORT t_kiv_err class_subclass(kivclass* superclass, kivclass* subclass)
{
    static symbol* s_originalfreefun = gensym("originalfreefun");
    if (!superclass || !subclass)
        return -2;
    subclass->superclass = superclass;
    subclass->tiny = superclass->tiny;
    subclass->no_leftmost_inlet = superclass->no_leftmost_inlet;
    subclass->flags = superclass->flags;
    subclass->obex_offset = superclass->obex_offset;
    if (subclass->constructor && !subclass->constructor->method && superclass->constructor)
        subclass->constructor->method = superclass->constructor->method;
    // A subclass without a free function is freed by its superclass's: freeobject runs the
    // free function of every level, so copying it here would run it twice on one instance.
    if (void* original = class_extra_lookup(superclass, s_originalfreefun))
        class_extra_storeflags(subclass, s_originalfreefun, original, 0);
    inherit_methods(superclass, subclass);
    inherit_attributes(superclass, subclass);
    return 0;
}
