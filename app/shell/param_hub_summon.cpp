// "param_tester" is a box class from outside the program; the application gives it a
// double-click that opens the Parameters window of the box's parameter hub.
#include "shell/param_hub_summon.h"

#include <mutex>

#include "classes/method_call.h"
#include "console/kivwindow.h"
#include "kiv/object.h"
#include "kiv/param_owner.h"
#include "kiv/symbol.h"

namespace kiv::app {
namespace {

void param_hub_summon(object* x)
{
    object* hub = object_parameter_get_hub(x);
    if (!hub) {
        object_error_obtrusive(x, "parameter: missing parameter hub.");
        return;
    }
    object_method(hub, gensym("show_window"));
}

std::once_flag s_summon_registered;

}  // namespace

void param_tester_register_editor(kivclass* c)
{
    if (c)
        class_addmethod(c, kiv::objects::as_method(&param_hub_summon), "dblclick", atomtype_cant, 0);
}

void register_param_tester_hook()
{
    std::call_once(s_summon_registered,
                   [] { register_class_registration_hook("param_tester", &param_tester_register_editor); });
}

}  // namespace kiv::app
