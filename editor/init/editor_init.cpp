// Start-up of the editing layer.
#include "kiv/jinoutlet.h"
#include "kiv/jnewobj.h"
#include "kiv/jpatchercontroller.h"
#include "kiv/jrouter.h"

namespace kiv::editor {
t_kiv_err jnewobj_class_init();
}

extern "C" t_kiv_err kiv_editor_init(void)
{
    if (kiv::editor::jnewobj_class_init() != 0 || jinlet_initclass() != 0 || joutlet_initclass() != 0)
        return -1;
    if (undomanager_initclass() != 0 || jpatchercontroller_initclass() != 0)
        return -1;
    if (jpatchline_router_init() != 0)
        return -1;
    return 0;
}
