/*
 * Sets up colours, menus and themes from one folder at start-up. The theme hooks go in first, so
 * they are in place when the themes are set up; without the folder they are all that is installed.
 */
#include "shell/interface_init.h"

#include <initializer_list>

#include "kiv/jcolor.h"
#include "kiv/jstylecolors.h"
#include "kiv/jtheme.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "menus/jmenu.h"

namespace kiv::app {

void interface_init(const char* commandline)
{
    // Theme files carry the global style's colours and fill.
    const t_jcolor_theme_hooks hooks{&style_defaultcolors_fromdictionary, &style_defaultcolors_appendtodictionary};
    jcolor_theme_sethooks(&hooks);
    short interfaces = 0;
    // The first base that has the folder wins, as a non-zero result skips the rest. A failed
    // lookup is reset to 0, so that whatever it left is not taken for a folder.
    for (const short base : {path_getsupportpath(), path_getapppath()})
        if (!interfaces && base && path_getpath(base, "interfaces", &interfaces) != 0)
            interfaces = 0;
    if (!interfaces) {
        error("no interfaces folder, you are in serious trouble!");
        return;
    }
    jmenu_init();
    jcolor_interface_fromfile("kivcolors.json", interfaces);
    jmenu_interface_fromfile("kivinterface.json", interfaces);
    jcolor_initthemes(interfaces, commandline);
    // The application's own commands keep fixed ids.
    jmenu_command_setid(gensym("quit"), 0x71756974);         // 'quit'
    jmenu_command_setid(gensym("about"), 0x61626f75);        // 'abou'
    jmenu_command_setid(gensym("preferences"), 0x70726566);  // 'pref'
}

}  // namespace kiv::app
