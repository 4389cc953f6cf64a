// Whether a patcher belongs to a device, the patcher that holds its parameter hub, its project,
// and the patcher messages that answer these.
#include "classes/method_call.h"
#include "host/host_components.h"
#include "jpatcher/jpatcher_internal.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/collective.h"
#include "kiv/eventcontext.h"
#include "kiv/jdevicefile.h"
#include "kiv/jtree.h"
#include "kiv/obex.h"
#include "kiv/symbol.h"

namespace kiv::patcher::devicefiles {
namespace {

// Answers device questions from entries stored under private names in each patcher's obex. The
// device lookup climbs the parent chain to the patcher that holds the device and reads the pointer
// there; the kind tests then classify that pointer. The project calls use the patcher's own
// project field or that of its top patcher. Embedding hands obex values on to the project, while
// unfreezing unpacks the collective and then notifies the project. Most of these functions are
// also bound to message names on the patcher class.
void* private_entry(void* x, const char* key)
{
    void* v = nullptr;
    object_obex_lookup(x, gensym(key), &v);
    return v;
}

// Tests for the key itself, so an entry stored with a null value still counts, where private_entry
// would give null for it.
bool has_entry(void* x, const char* key)
{
    void* v = nullptr;
    return object_obex_lookup(x, gensym(key), &v) == 0;
}

}  // namespace
}  // namespace kiv::patcher::devicefiles

namespace kiv::patcher {

void add_device_messages(kivclass* c)
{
    using kiv::objects::as_method;
    class_addmethod(c, as_method(&jpatcher_defineattributes), "defineattributes", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_saveattributes), "saveattributes", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_embedproject), "embedproject", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_holdsaqvd), "holdsaqvd", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_get_plugdevice), "getplugdevice", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_is_in_arvo), "isinarvo", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_is_in_kivtilde), "isinkivtilde", atomtype_cant, 0);
    // The one message here without atomtype_cant: it takes no arguments, so it can also be sent as
    // an ordinary message.
    class_addmethod(c, as_method(&jpatcher_showproject), "showproject", 0);
    class_addmethod(c, as_method(&jpatcher_getproject), "getproject", atomtype_cant, 0);
}

}  // namespace kiv::patcher

using namespace kiv::patcher;

extern "C" {

t_atom_long jpatcher_holdsaqvd(t_jpatcher* x)
{
    return (x && x->project && devicefiles::has_entry(x, "##aqvd##")) ? 1 : 0;
}

// Finds the nearest patcher with a device, then the outermost one in an unbroken run sharing it.
// With T (no entry) > A (D) > B (D) > C (no entry), a call on C first stops at B and returns A. If
// no patcher on the way has a device, the top of the chain is returned.
t_jpatcher* jpatcher_get_hubholder(t_jpatcher* x)
{
    if (!x)
        return nullptr;
    t_jpatcher* found = x;
    while (!devicefiles::private_entry(found, "##plugdevice##")) {
        t_jpatcher* parent = jpatcher_getparentpatcher(found);
        if (!parent)
            return found;
        found = parent;
    }
    void* device = devicefiles::private_entry(found, "##plugdevice##");
    // Compares the device itself, not just the presence of an entry, so a patcher nested inside
    // another device's patcher keeps its own holder.
    for (t_jpatcher* parent = jpatcher_getparentpatcher(found);
         parent && devicefiles::private_entry(parent, "##plugdevice##") == device;
         parent = jpatcher_getparentpatcher(parent))
        found = parent;
    return found;
}

void jpatcher_get_plugdevice(t_jpatcher* x, object** device)
{
    if (!device)
        return;
    *device = nullptr;
    // The holder can be a top patcher without a device, and the caller then gets null.
    if (t_jpatcher* holder = jpatcher_get_hubholder(x))
        *device = static_cast<object*>(devicefiles::private_entry(holder, "##plugdevice##"));
}

t_atom_long jpatcher_is_in_arvo(t_jpatcher* x)
{
    object* device = nullptr;
    jpatcher_get_plugdevice(x, &device);
    const PlugDeviceKind kind = plugdevice_kind(device);
    return (kind == PlugDeviceKind::arvoowner || kind == PlugDeviceKind::jqv_device) ? 1 : 0;
}

t_atom_long jpatcher_is_in_kivtilde(t_jpatcher* x)
{
    object* device = nullptr;
    jpatcher_get_plugdevice(x, &device);
    return plugdevice_kind(device) == PlugDeviceKind::kivtilde_plugdevice ? 1 : 0;
}

void jpatcher_embedproject(t_jpatcher* x, object* project)
{
    if (!x)
        return;
    object_attr_setobj(x, gensym("project"), project);
    x->projectembedded = 1;
    if (!project)
        return;
    void* vol = nullptr;
    if (object_obex_lookup(x, gensym("###pluginvol###"), &vol) == 0)
        object_attr_setlong(project, gensym("pluginvol"), reinterpret_cast<t_atom_long>(vol));
    void* kind = nullptr;
    if (object_obex_lookup(x, gensym("###aqvdtype###"), &kind) != 0)
        return;
    object_method(project, gensym("setaqvdtype"), kind);
    if (object_attr_get(project, gensym("aqvdtype")))
        object_attr_addattr_parse(project, "aqvdtype", "enumvalsenabled", gensym("long"), 0, "0 1 1 1");
}

object* jpatcher_getproject(t_jpatcher* x)
{
    // Asks the top patcher, so a nested patcher reports the project of the whole tree;
    // jpatcher_showproject looks only at the patcher's own field.
    t_jpatcher* top = x ? jpatcher_get_toppatcher(x) : nullptr;
    return top ? top->project : nullptr;
}

void jpatcher_showproject(t_jpatcher* x)
{
    if (x && x->project)
        object_method(x->project, gensym("vis"));
}

void jpatcher_unfreeze(t_jpatcher* x)
{
    if (!x || !x->collective)
        return;
    t_jpatcher* top = jpatcher_get_toppatcher(x);
    object* project = top ? top->project : nullptr;
    if (!project)
        return;
    auto coll = reinterpret_cast<t_xpcoll*>(x->collective);
    // The context must be closed again below, so no return may come between the two calls.
    eventcontext_begin(EVENTCONTEXT_KIND_UNKNOWN, 0, 0, project);
    xpcoll_unfreezedevice(coll, reinterpret_cast<object*>(x), project);
    eventcontext_end();
    // The collective field is read again after the unfreeze: if it is still set the volume comes
    // from the collective, otherwise from the patcher's path.
    const t_atom_long vol = x->collective ? xpcoll_getvol(coll) : x->path;
    object_obex_storeflags(x, gensym("vol"), reinterpret_cast<void*>(vol), HASHTAB_FLAG_DATA);
    object_method(project, gensym("parentpatcher_changed"), x);
}

}  // extern "C"
