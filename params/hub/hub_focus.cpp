// The hub's focus (the focused parameter and the host device told of it) and the host
// device's state bits.
#include "classes/method_call.h"
#include "hub/hub_host.h"
#include "hub/param_hub.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/jstacking.h"
#include "kiv/object.h"
#include "kiv/param_owner.h"
#include "kiv/registry.h"

namespace kiv::params {

namespace {

using kiv::objects::as_method;

// Symbols for the messages exchanged with views, boxes and the host device, resolved once at first
// use.
struct FocusSyms {
    symbol* deviceselected = gensym("deviceselected");
    symbol* focus = gensym("focus");
    symbol* unfocusall = gensym("unfocusall");
    symbol* isboxshowing = gensym("isboxshowing");
    symbol* focusgained = gensym("focusgained");
    symbol* select = gensym("select");
    symbol* parameter_enable = gensym("parameter_enable");
    symbol* devicestatechanged = gensym("devicestatechanged");
    symbol* getdevicestate = gensym("getdevicestate");
};

const FocusSyms& focus_syms()
{
    static const FocusSyms s;
    return s;
}

void clear_focus(t_param_hub* x)
{
    // The focus is kept twice, as the parameter's own flag and as the hub's pointer. Both are
    // reset here so they cannot disagree.
    if (x->focused && x->focused->parameter_focus)
        x->focused->parameter_focus = 0;
    x->focused = nullptr;
}

// An object that takes the focus as a parameter box: the hub leaves its click alone.
bool focuses_as_parameter(object* o)
{
    // The class is checked before its flags are read. The flag alone is not enough: the object
    // must also answer focusgained, have parameter_enable on and own a parameter.
    kivclass* c = o ? object_class(o) : nullptr;
    return c && (c->flags & CLASS_FLAG_PARAMETER) && zgetfn(o, focus_syms().focusgained) &&
           object_attr_getlong(o, focus_syms().parameter_enable) && param_of(o);
}

}  // namespace

void param_hub_wantsfocus(t_param_hub* x, t_param_object* p)
{
    // The old parameter loses its flag before the new one gets it. A null p therefore just removes
    // the focus, and the device is not told.
    clear_focus(x);
    if (!p)
        return;
    p->parameter_focus = 1;
    x->focused = p;
    if (!x->plug_device)
        return;
    // An index of -1 means the parameter has no number the device could use, so the device is told
    // that it is selected as a whole. A parameter numbered 3 sends focus with 3, carried in the
    // pointer argument.
    if (p->parameter_index == -1)
        object_method(x->plug_device, focus_syms().deviceselected);
    else
        object_method(x->plug_device, focus_syms().focus, reinterpret_cast<void*>(p->parameter_index));
}

void param_hub_unselectdevice(t_param_hub* x)
{
    // The view lets go first and the hub clears afterwards, so a focus set while the view reacts
    // is dropped as well.
    if (object* view = x->patcher ? jpatcher_get_firstview(x->patcher) : nullptr)
        object_method(view, focus_syms().unfocusall);
    clear_focus(x);
}

t_kiv_err param_hub_selectparambyindex(t_param_hub* x, t_atom_long index)
{
    // The old focus is gone even when the call later fails with -1.
    clear_focus(x);
    object* box = nullptr;
    {
        // The lock covers only the lookup of the box. It is released at the end of the block, so
        // the calls into the view and the box run without it.
        auto [guard, p] = locked_entry(x, index);
        box = p && p->owner ? reinterpret_cast<object*>(box_of(p->owner)) : nullptr;
    }
    object* view = box ? jpatcher_get_firstview(jbox_get_patcher(box)) : nullptr;
    if (!view || !object_method(view, focus_syms().isboxshowing, box))
        return -1;
    // x->focused stays null in this method; param_hub_wantsfocus is what sets it.
    jbox_grabfocus(reinterpret_cast<t_jbox*>(box));
    return 0;
}

void param_hub_boxclicked(t_param_hub* x, object* box)
{
    object* o = box ? jbox_get_object(box) : nullptr;
    if (!o || focuses_as_parameter(o))
        return;
    clear_focus(x);
    // Only an object without a focusgained method gets the view's select message; the device is
    // told in both cases.
    if (!zgetfn(o, focus_syms().focusgained))
        if (object* view = jpatcher_get_firstview(jbox_get_patcher(box)))
            object_method(view, focus_syms().select);
    if (x->plug_device)
        object_method(x->plug_device, focus_syms().deviceselected);
}

t_atom_long param_hub_is_in_endrestorepreset(t_param_hub* x)
{
    return object_parameter_is_in_endrestorepreset(x->plug_device);
}

t_kiv_err param_hub_devicestate(t_param_hub* x, t_atom_long bits, t_atom_long flag)
{
    HubState& s = *x->state;
    // A flag sets the bits and no flag clears them. From state 5, bits 4 without a flag give 1;
    // with a flag they give 5 again, and the unchanged state returns below without notifying.
    const t_atom_long state = flag ? (s.device_state | bits) : (s.device_state & ~bits);
    if (state == s.device_state || !s.current)
        return 0;
    s.device_state = state;
    // The list is copied because a parameter's reaction may gather again and replace the vector
    // being walked.
    const std::vector<t_param_object*> params = s.current->params;
    for (t_param_object* p : params)
        object_notify(p, focus_syms().devicestatechanged, reinterpret_cast<void*>(state));
    return 0;
}

t_atom_long param_hub_getdevicestate(t_param_hub* x)
{
    if (x->plug_device) {
        atom answer;
        // Preset to 0, so a device that succeeds without filling the answer counts as state 0. If
        // the call fails, the last stored state is returned. Parameters are not notified from
        // here.
        atom_setlong(&answer, 0);
        if (object_method_typed(x->plug_device, focus_syms().getdevicestate, 0, nullptr, &answer) == 0)
            x->state->device_state = atom_getlong(&answer);
    }
    return x->state->device_state;
}

void param_hub_focus_addmethods(kivclass* c)
{
    hub_add_methods(c, {
        {as_method(&param_hub_wantsfocus), "wantsfocus"},
        {as_method(&param_hub_unselectdevice), "unselectdevice"},
        {as_method(&param_hub_selectparambyindex), "selectparambyindex"},
        {as_method(&param_hub_boxclicked), "boxclicked"},
        {as_method(&param_hub_is_in_endrestorepreset), "is_in_endrestorepreset"},
        {as_method(&param_hub_devicestate), "devicestate"},
        {as_method(&param_hub_getdevicestate), "getdevicestate"},
    });
}

}  // namespace kiv::params
