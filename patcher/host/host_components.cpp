/*
 * Finds the plug-in edition's host objects by symbol and class name at run time, so no host header
 * is needed here; an absent engine or class gives null or none.
 */
#include "host/host_components.h"

#include <cstring>

#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

namespace kiv::patcher {

object* mixer_engine()
{
    // The symbol is looked up once, but its binding is read on every call, so an engine bound
    // later is still found.
    static symbol* s_engine = gensym("##mixerengineinstance##");
    return static_cast<object*>(s_engine->binding);
}

PlugDeviceKind plugdevice_kind(void* owner)
{
    // Null must be ruled out first, then a bad object, before the class name is read.
    if (!owner || object_isnogood(owner))
        return PlugDeviceKind::none;
    const char* name = object_classname(owner)->name;
    if (std::strcmp(name, "arvoowner") == 0)
        return PlugDeviceKind::arvoowner;
    if (std::strcmp(name, "jqv_device") == 0)
        return PlugDeviceKind::jqv_device;
    if (std::strcmp(name, "kivtilde_plugdevice") == 0)
        return PlugDeviceKind::kivtilde_plugdevice;
    return PlugDeviceKind::none;
}

object* make_pluginterface()
{
    // The class belongs to the host side; without it there is nothing to make.
    if (!class_findbyname(gensym("nobox"), gensym("pluginterface")))
        return nullptr;
    auto pi = static_cast<object*>(object_new(gensym("nobox"), gensym("pluginterface")));
    // A failed object_new skips the attribute and returns null too.
    if (pi)
        object_attr_setlong(pi, gensym("plugcontext"), 2);
    return pi;
}

}  // namespace kiv::patcher
