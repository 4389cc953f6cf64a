// The parameter system's start: its classes and tables, set up once per kernel run.
#include "classes/method_call.h"
#include "kiv/class.h"
#include "kiv/jpatcher_hooks.h"
#include "kiv/param_colors.h"
#include "kiv/params.h"
#include "kiv/snapshots.h"
#include "accessors/attr_param.h"
#include "hub/param_hub.h"
#include "param/param_internal.h"
#include "tick/data_timers.h"
#include "values/units_formatter.h"

namespace kiv::params {
namespace {

using kiv::objects::as_method;

// Mapping edits reach the patcher's saved dictionary through its hooks.
void install_mapping_hooks()
{
    t_jpatcher_hooks hooks = *jpatcher_hooks();
    hooks.parametermap_appendtodictionary = [](t_jpatcher* x, t_dictionary* d) {
        parameter_map_appendtodictionary(reinterpret_cast<object*>(x), d);
    };
    hooks.parametermap_fromdictionary = [](t_jpatcher* x, t_dictionary* d) {
        parameter_map_fromdictionary_direct(reinterpret_cast<object*>(x), d, 0);
    };
    jpatcher_sethooks(&hooks);
}

}  // namespace

}  // namespace kiv::params

using namespace kiv::params;

extern "C" {

t_kiv_err parameter_init(void)
{
    if (param_object_class())
        return 0;
    // The object class, the listener classes, the tables, the attribute class, the global
    // object, then the timing classes, in this order.
    param_object_initclass();
    parameter_helper_classes_init();
    parameter_symtab_init();
    attr_param_init();
    param_global_getinstance();
    data_timers_initclasses();
    param_hub_init();
    parameter_api_init();
    parameter_map_classes_init();
    units_formatter_initclass();
    install_mapping_hooks();
    patcher_snapshots_init();
    return 0;
}

}  // extern "C"
