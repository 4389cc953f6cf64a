/*
 * Gives the kernel the addresses of the objects through which it calls back into the application.
 * One function does it all, either handing a getter's result to a setter or calling an install
 * routine kept with its own subsystem. It checks no result and keeps no record of what it
 * installed.
 */
#include "shell/kernel_interfaces.h"

#include "alerts/alerts.h"
#include "database/kivdb_internal.h"
#include "objects/app_interfaces.h"
#include "objects/app_interfaces_files.h"
#include "objects/app_interfaces_ui.h"
#include "objects/app_patcher_interface.h"
#include "projects/project.h"
#include "shell/console.h"

namespace kiv::app {

void register_kivcore_interface()
{
    console_install();                                              // 1 kivcore_interface
    kivpatcher_set_interface(patcher_library_interface());          // 2
    set_dialog_interface(dialog_interface());                       // 3
    set_input_state_interface(input_state());                       // 4
    set_jboxview_interface(jboxview_interface());                   // 5
    set_jed_interface(jed_interface());                             // 6
    set_jfont_interface(jfont_interface());                         // 7
    // Unlike the other getters used here, this one is not declared in kernel_interfaces.h.
    set_jpatcher_interface(patcher_interface());                    // 8 the patcher layer's, once started
    set_jpatchercontroller_interface(jpatchercontroller_interface()); // 9
    install_kivdb_interface();                                      // 10 the file database
    set_preferences_interface(preferences_interface());             // 11
    install_project_interface();                                    // 12
    set_textfield_interface(textfield_interface());                 // 13
    install_wind_interface();                                       // 14
    set_xpcoll_interface(xpcoll_interface());                       // 15
}

}  // namespace kiv::app
