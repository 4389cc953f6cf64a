// Start-up of the editing layer.
#include "kiv/jnewobj.h"

namespace kiv::editor {
t_kiv_err jnewobj_class_init();
}

extern "C" t_kiv_err kiv_editor_init(void)
{
    return kiv::editor::jnewobj_class_init();
}
