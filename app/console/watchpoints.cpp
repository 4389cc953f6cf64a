// The application's side of watchpoints.
#include "console/watchpoints.h"

#include "console/watchpoints_window.h"

#include "kiv/jcordgeometry.h"
#include "kiv/symbol.h"
#include "kiv/wiretap.h"
#include "menus/jmenu.h"

namespace kiv::app {

// Brings the interface in line with the kernel's watchpoints: the menu command first, then the
// cords, then the table's rows. A watchpoint without a cord is passed over.
void watchpoints_redraw()
{
    jmenu_command_setstate(gensym("traceenable"), wiretap_tracing() ? 1 : 0);
    for (t_atom_long i = 0, n = wiretap_count(); i < n; ++i)
        if (object* cord = wiretap_cord(wiretap_nth(i)))
            jpatchline_notifychanged(reinterpret_cast<t_jpatchline*>(cord));
    tapcontroller_redrawrows();
}

}  // namespace kiv::app
