// Questions about an owner's parameter: its state, order, hub, name for the info view, focus,
// and the host device it runs in with that device's context menu.
#include <cstring>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/command.h"
#include "kiv/eventcontext.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/jdevicefile.h"
#include "kiv/jpatcher.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/params.h"
#include "objects/app_interfaces.h"
#include "objects/app_patcher_interface.h"
#include "owner/param_owner.h"

namespace kiv::params {
namespace {

// An owner that is itself a patcher stands for itself; other owners are looked up by the patcher
// entry in their obex.
object* patcher_of_owner(object* x)
{
    if (jpatcher_is_patcher(x))
        return x;
    void* held = nullptr;
    return object_obex_lookup(x, param_syms().patcher_key, &held) == 0 ? static_cast<object*>(held) : nullptr;
}

// The obex entry wins over the object itself, so an owner held by a box yields that box; an owner
// without an entry counts only if it is a box.
object* box_of_owner(object* x)
{
    void* held = nullptr;
    if (object_obex_lookup(x, param_syms().box_key, &held) == 0 && held)
        return static_cast<object*>(held);
    return jbox_isbox(x) ? x : nullptr;
}

bool nonempty(symbol* s)
{
    return s && s->name[0];
}

// The plug device of an automated parameter in parameter mode, or null.
object* menu_device(object* x, t_param_object** param)
{
    t_param_object* p = param_in_mode(x);
    object* device = p ? param_object_get_plugdevice(p) : nullptr;
    if (!device || !object_parameter_is_automated(x))
        return nullptr;
    *param = p;
    return device;
}

}  // namespace

// Having a parameter object is not enough: it must also be enabled. The queries built on this
// treat a disabled parameter like a missing one.
t_param_object* param_in_mode(object* x)
{
    t_param_object* p = x ? param_of(x) : nullptr;
    return p && p->enabled ? p : nullptr;
}

}  // namespace kiv::params

using namespace kiv::params;

extern "C" {

// The context's data is compared with the owner here, not with its parameter object as in
// innermost_context. The whole chain of open contexts is walked, so one opened later inside the
// restore does not hide it. context_code drops the write-through bit, so 2309 matches with or
// without it.
t_atom_long object_parameter_is_in_endrestorepreset(object* x)
{
    for (t_eventcontext* ec = eventcontext_get(); ec; ec = ec->previous)
        if (ec->kind == kParameterContextKind && ec->data == x && context_code(ec->variant) == kCodeEndRestorePreset)
            return 1;
    return 0;
}

t_atom_long object_parameter_is_initialized(object* x)
{
    const t_param_object* p = param_in_mode(x);
    return p && p->initialized ? 1 : 0;
}

// An owner outside parameter mode answers 0, which a caller cannot tell from a real order of 0.
t_atom_long object_parameter_get_order(object* x)
{
    const t_param_object* p = param_in_mode(x);
    return p ? p->parameter_order : 0;
}

// Four conditions must hold together: parameter mode, a type from kParamFloat to kParamEnum, an
// index that is not negative, and the visibility kAutomatedAndStored. menu_device relies on this
// before it hands the index to the device.
t_atom_long object_parameter_is_automated(object* x)
{
    const t_param_object* p = param_in_mode(x);
    return p && p->parameter_type >= kParamFloat && p->parameter_type <= kParamEnum && p->parameter_index >= 0 &&
                   p->parameter_invisible == kAutomatedAndStored
               ? 1
               : 0;
}

// Goes from owner to patcher to hub holder. A missing step passes a null holder on to
// parameter_get_hub_for_patcher.
object* object_parameter_get_hub(object* x)
{
    object* patcher = x ? patcher_of_owner(x) : nullptr;
    auto* holder = patcher ? jpatcher_get_hubholder(reinterpret_cast<t_jpatcher*>(patcher)) : nullptr;
    return parameter_get_hub_for_patcher(reinterpret_cast<object*>(holder), 0);
}

// The hub receives the parameter object, not the owner. Answers -1 when the owner is not in
// parameter mode or has no hub.
t_kiv_err object_parameter_wants_focus(object* x)
{
    static symbol* const s = gensym("wantsfocus");
    t_param_object* p = param_in_mode(x);
    object* hub = p ? object_parameter_get_hub(x) : nullptr;
    if (!hub)
        return -1;
    object_method(hub, s, p);
    return 0;
}

// Tries the owner's own annotation_name, then the parameter's long name, then the description of
// its box; an empty string counts as missing in the first two steps. The flag at visible is
// written only by those two steps, so a caller should set it beforehand. The result can be null.
symbol* object_parameter_get_effective_annotation_name(object* x, char* visible)
{
    static symbol* const s_annotation = gensym("annotation_name");
    static symbol* const s_description = gensym("description");
    if (!x)
        return nullptr;
    if (object_attr_get(x, s_annotation)) {
        symbol* own = object_attr_getsym(x, s_annotation);
        if (nonempty(own)) {
            if (visible)
                *visible = object_attr_getinvisible(x, s_annotation) ? 0 : 1;
            return own;
        }
    }
    if (const t_param_object* p = param_in_mode(x); p && nonempty(p->parameter_longname)) {
        if (visible)
            *visible = 1;
        return p->parameter_longname;
    }
    object* box = box_of_owner(x);
    return box ? object_attr_getsym(box, s_description) : nullptr;
}

// Decided by the class name of the plug device alone; without a device the answer is 0.
t_atom_long object_parameter_is_in_kivtilde(object* x)
{
    object* device = nullptr;
    object_parameter_getplugdevice(x, &device);
    symbol* name = device ? object_classname(device) : nullptr;
    return name && !std::strcmp(name->name, "kivtilde_plugdevice") ? 1 : 0;
}

// Only an automated parameter with a plug device is asked about. Otherwise the call still
// succeeds, with a count of 0.
t_kiv_err object_parameter_getcontextmenuitems(object* x, t_atom_long* count, atom** items, void* data)
{
    static symbol* const s = gensym("contextmenu_items");
    // Cleared before the device is asked, so the path without a device leaves no stale count
    // behind.
    if (count)
        *count = 0;
    t_param_object* p = nullptr;
    // The index is passed by value in a pointer-sized argument, because object_method takes
    // untyped arguments.
    if (object* device = menu_device(x, &p))
        object_method(device, s, reinterpret_cast<void*>(p->parameter_index), count, items, data);
    return 0;
}

// Unlike the items query, this needs only a parameter object and its device, and reports a missing
// one with -1.
t_kiv_err object_parameter_contextaction(object* x, void* action)
{
    static symbol* const s = gensym("contextmenu_action");
    t_param_object* p = x ? param_of(x) : nullptr;
    object* device = p ? param_object_get_plugdevice(p) : nullptr;
    if (!device)
        return -1;
    object_method(device, s, reinterpret_cast<void*>(p->parameter_index), action);
    return 0;
}

// Does nothing unless the kernel symbol is bound to a live object. The device is looked up from
// whatever lies under the mouse; if none is found, the message still goes out with a null device.
void object_parameter_arvoinfo_clear(void)
{
    static symbol* const s_kernel = gensym("jqv_kernel");
    static symbol* const s_clear = gensym("clearhelptext");
    static symbol* const s_plugdevice = gensym("##plugdevice##");
    auto* kernel = static_cast<object*>(s_kernel->binding);
    if (!kernel || object_isnogood(kernel))
        return;
    object* device = nullptr;
    if (object* under = kivpatcher_jmouse_getobject()) {
        // A patcher has its device in the obex of its hub holder, while other objects are asked
        // through their own parameter.
        if (jpatcher_is_patcher(under)) {
            void* held = nullptr;
            auto* holder = jpatcher_get_hubholder(reinterpret_cast<t_jpatcher*>(under));
            if (holder && object_obex_lookup(holder, s_plugdevice, &held) == 0)
                device = static_cast<object*>(held);
        } else {
            object_parameter_getplugdevice(under, &device);
        }
    }
    object_method(kernel, s_clear, device);
}

}  // extern "C"
