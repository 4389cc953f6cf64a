// The dict box's editor asks its questions through the window interface's alert.
#include "alerts/alerts.h"
#include "kiv/dicthooks.h"
#include "objects/app_interfaces_ui.h"

namespace kiv::app {

void install_dict_alerts()
{
    t_dict_ui_hooks hooks{};
    hooks.advise = [](void* window, const char* message, const char* explanation, const char* first,
                      const char* second) -> long {
        // The alert answers 1, 3, 2 for the first, second and third button; the editor counts them.
        const t_atom_long answer = interface_wind_advise_explain(static_cast<object*>(window), message, explanation,
                                                                 first, second, nullptr);
        return answer == 1 ? 1 : answer == 3 ? 2 : 3;
    };
    dict_set_ui_hooks(&hooks);
}

}  // namespace kiv::app
