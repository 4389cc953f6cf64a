// A patcher whose value boxes are parameters registered with the patcher's hub under the names
// given, and the hub gathered as a host would see it.
#pragma once

#include <string>
#include <vector>

#include "../param/param_fixture.h"
#include "hub/param_hub.h"

namespace kiv::test {

class HubTest : public ParamObjectTest {
protected:
    // A parameter named in its box (of that id), registered with the hub.
    t_param_object* named(const char* name, const char* id = nullptr, t_atom_long type = kiv::params::kParamFloat)
    {
        t_param_object* x = param(box(id));
        if (!x)
            return nullptr;
        object_attr_setlong(x, sym("parameter_type"), type);
        object_attr_setlong(x, sym("parameter_invisible"), kiv::params::kAutomatedAndStored);
        object_attr_setsym(x, sym("parameter_longname"), sym(name));
        return x;
    }
    kiv::params::t_param_hub* hub()
    {
        return kiv::params::as_hub(parameter_get_hub_for_patcher(reinterpret_cast<object*>(p), 1));
    }
    void gather()
    {
        kiv::params::param_hub_gather(hub(), 1);
        kiv::params::param_hub_swap_data(hub());
    }
};

// A host device ("arvoowner") that counts the gestures it is told of.
inline int& device_gestures()
{
    static int n = 0;
    return n;
}
inline void device_begingesture(object*)
{
    ++device_gestures();
}
inline kivclass* host_device_class()
{
    if (kivclass* c = class_findbyname(sym("nobox"), sym("arvoowner")))
        return c;
    kivclass* c = class_new("arvoowner", nullptr, nullptr, sizeof(object), nullptr, 0);
    class_addmethod(c, kiv::objects::as_method(&device_begingesture), "begingesture", atomtype_cant, 0);
    class_register(sym("nobox"), c);
    return c;
}

inline std::vector<std::string> symbols_of(long ac, const atom* av)
{
    std::vector<std::string> out;
    for (long i = 0; i < ac; ++i)
        out.push_back(atom_getsym(av + i) ? atom_getsym(av + i)->name : "<none>");
    return out;
}

}  // namespace kiv::test
