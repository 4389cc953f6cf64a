#include "shell/interface_init.h"

#include <initializer_list>

#include "kiv/jcolor.h"
#include "kiv/jstylecolors.h"
#include "kiv/jtheme.h"
#include "kiv/path.h"
#include "kiv/post.h"

namespace kiv::app {

void interface_init(const char* commandline)
{
    // Theme files carry the global style's colours and fill.
    const t_jcolor_theme_hooks hooks{&style_defaultcolors_fromdictionary, &style_defaultcolors_appendtodictionary};
    jcolor_theme_sethooks(&hooks);
    short interfaces = 0;
    for (const short base : {path_getsupportpath(), path_getapppath()})
        if (!interfaces && base && path_getpath(base, "interfaces", &interfaces) != 0)
            interfaces = 0;
    if (!interfaces) {
        error("no interfaces folder, you are in serious trouble!");
        return;
    }
    jcolor_interface_fromfile("kivcolors.json", interfaces);
    jcolor_initthemes(interfaces, commandline);
}

}  // namespace kiv::app
