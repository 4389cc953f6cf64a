// Whether an object's device runs inside the host sequencer.
#include <cstring>

#include "kiv/object.h"
#include "kiv/params.h"

extern "C" {

t_atom_long param_plugdevice_is_Arvo(object* device)
{
    symbol* name = device ? object_classname(device) : nullptr;
    return name && (!std::strcmp(name->name, "arvoowner") || !std::strcmp(name->name, "jqv_device")) ? 1 : 0;
}

t_atom_long object_parameter_is_in_Arvo(object* x)
{
    object* device = nullptr;
    object_parameter_getplugdevice(x, &device);
    return param_plugdevice_is_Arvo(device);
}

}  // extern "C"
