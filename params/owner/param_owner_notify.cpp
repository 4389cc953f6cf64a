// What an owner that listens to its parameter object learns from it: which parameter setting
// changed, with its new atoms, or the host device's new state.
#include <string>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/params.h"
#include "kiv/sysmem.h"
#include "owner/param_owner.h"

namespace kiv::params {
namespace {

// False also while the parameter class is not registered, since param_object_class() is then null;
// the caller may therefore pass a sender of another class.
bool is_param_object(void* sender)
{
    kivclass* c = param_object_class();
    return sender && c && object_class(static_cast<object*>(sender)) == c;
}

}  // namespace
}  // namespace kiv::params

using namespace kiv::params;

extern "C" {

// Returns 1 only for a parameter object's device-state message or for a changed setting that
// object_parameter_symbol2type knows. The record is optional and is reset first, so a 0 answer
// leaves index -1 and no atoms. The atom block allocated for a device state passes to the caller
// with the record.
t_atom_long object_parameter_notify(object* x, symbol*, symbol* message, void* sender, void* data,
                                    t_param_notify_record* record)
{
    static symbol* const s_devicestate = gensym("devicestatechanged");
    if (record) {
        record->index = -1;
        record->ac = 0;
        record->av = nullptr;
    }
    if (!is_param_object(sender))
        return 0;
    if (message == s_devicestate) {
        if (record) {
            record->index = kDeviceState;
            record->av = reinterpret_cast<atom*>(sysmem_newptr(sizeof(atom)));
            if (record->av) {
                // The state travels in the data pointer itself, not behind it, so it is cast and
                // never dereferenced.
                atom_setlong(record->av, reinterpret_cast<t_atom_long>(data));
                record->ac = 1;
            }
        }
        return 1;
    }
    if (message != param_syms().attr_modified || !data)
        return 0;
    auto* name = static_cast<symbol*>(object_method(data, param_syms().getname));
    const t_atom_long index = name ? object_parameter_symbol2type(name) : -1;
    if (index < 0)
        return 0;
    if (record) {
        record->index = index;
        t_atom_long ac = 0;
        atom* av = nullptr;
        if (object_attr_getvalueof(sender, name, &ac, &av) == 0) {
            record->ac = ac;
            record->av = av;
        }
    }
    // The owner's twin has the setting's name with a leading underscore: parameter_initial touches
    // _parameter_initial. This happens with or without a record.
    object_attr_touch(x, gensym(("_" + std::string(name->name)).c_str()));
    return 1;
}

}  // extern "C"
