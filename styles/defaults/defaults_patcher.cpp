// Patchers and the defaults: every patcher is a client of the program-wide defaults object; a
// changed default reaches the patcher and its boxes unless the patcher's own defaults object
// holds that class attribute.
#include "defaults/defaults_internal.h"

#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/jpatcher_hooks.h"
#include "kiv/obex.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::styles::defaults {
namespace {

// Carries changes of defaults into open patchers. The hooks installed at the end make a patcher a
// client of the program-wide defaults object; its notifications then come back through
// hook_notify, which passes a single change or a whole transaction on to the patcher and then to
// each of its boxes. The final decision lies in defaults_setdefaultvalue, which compares an
// object's present value with the old default before writing. No state is kept here, and the
// update records received are valid only during the notification.
t_defaults* own_defaults(t_jpatcher* x)
{
    void* own = nullptr;
    return object_obex_lookup(x, syms().defaults, &own) == 0 && is_defaults(own) ? static_cast<t_defaults*>(own)
                                                                               : nullptr;
}

// The class must match exactly and the attribute must carry a defaultname; a box without an object
// gives false.
bool follows_default(void* obj, symbol* classname, symbol* attrname)
{
    return obj && object_classname(obj) == classname && object_attr_attr_get(obj, attrname, syms().defaultname);
}

void apply_change(t_jpatcher* x, t_defaults* sender, t_defaults_update* change)
{
    if (!change)
        return;
    t_defaults* own = own_defaults(x);
    // A class attribute held by the patcher's own defaults object shields it from changes made
    // elsewhere. When that own object is the sender, the change is meant for this patcher and goes
    // through.
    if (own && own != sender && defaults_class_attr_get(own, change->classname, change->attrname))
        return;
    if (follows_default(x, change->classname, change->attrname))
        defaults_setdefaultvalue(x, change);
    for (object* box = jpatcher_get_firstobject(reinterpret_cast<object*>(x)); box; box = jbox_get_nextobject(box))
        if (object* o = jbox_get_object(box); follows_default(o, change->classname, change->attrname))
            defaults_setdefaultvalue(o, change);
}

void apply_transaction(t_jpatcher* x, t_defaults* sender)
{
    t_defaults* own = own_defaults(x);
    if (own && own != sender)
        return;
    // Reads the sender's pending table, which defaults_update_transaction_end deletes only after
    // this notification has returned.
    defaults_update_transaction_object_apply(sender, x);
    for (object* box = jpatcher_get_firstobject(reinterpret_cast<object*>(x)); box; box = jbox_get_nextobject(box))
        if (object* o = jbox_get_object(box))
            defaults_update_transaction_object_apply(sender, o);
}

void hook_notify(t_jpatcher* x, symbol* msg, void* sender, void* data)
{
    // The sender arrives untyped, so it is checked before the cast below.
    if (!x || !is_defaults(sender))
        return;
    auto from = static_cast<t_defaults*>(sender);
    if (msg == syms().defaultvaluechanged)
        apply_change(x, from, static_cast<t_defaults_update*>(data));
    else if (msg == syms().defaultupdatetransaction)
        apply_transaction(x, from);
}

void hook_attach(t_jpatcher* x)
{
    if (t_defaults* d = defaults_getinstance())
        object_attach_byptr(x, d);
}

void hook_detach(t_jpatcher* x)
{
    if (t_defaults* d = defaults_getinstance())
        object_detach_byptr(x, d);
}

t_kiv_err hook_getdefaultcolor(t_jpatcher* x, symbol* attrname, t_jrgba* out)
{
    long ac = 0;
    atom* av = nullptr;
    char allocated = 0;
    if (!out || defaults_attr_getvalueof(x, attrname, &ac, &av, &allocated) != 0)
        return -1;
    t_kiv_err err = -1;
    // Three atoms are enough for a colour: 0.2 0.4 0.6 gets alpha 1.0, while a fourth atom is
    // taken as alpha. With fewer than three, the result is -1 and the caller's colour is
    // untouched.
    if (ac >= 3) {
        *out = t_jrgba{atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2),
                       ac > 3 ? atom_getfloat(av + 3) : 1.0};
        err = 0;
    }
    // Without the flag, av points into the default's own atom array and must not be freed.
    if (allocated)
        sysmem_freeptr(av);
    return err;
}

void hook_register(kivclass* c, symbol* attrname)
{
    // The hook gets an attribute name, but defaults_register needs the attribute; an unknown name
    // or null class registers nothing.
    if (void* attr = c ? class_attr_get(c, attrname) : nullptr)
        defaults_register(c, attr);
}

}  // namespace
}  // namespace kiv::styles::defaults

extern "C" void defaults_inithooks(void)
{
    using namespace kiv::styles::defaults;
    // Starts from the hooks in force, because jpatcher_sethooks takes the whole structure and the
    // entries not set below have to be carried over.
    t_jpatcher_hooks hooks = *jpatcher_hooks();
    hooks.defaults_notify = &hook_notify;
    hooks.defaults_attach = &hook_attach;
    hooks.defaults_detach = &hook_detach;
    hooks.getdefaultcolor = &hook_getdefaultcolor;
    hooks.defaults_comparevalue = &defaults_comparevalue;
    hooks.defaults_register = &hook_register;
    jpatcher_sethooks(&hooks);
}
