// The Option-drag copy: the selection is duplicated in place and the copies are dragged.
#include "component/patcher_component.h"
#include "gestures/editing_gestures.h"
#include "kiv/object.h"

namespace kiv::patcherview {

void EditingGestures::duplicateSelection(PatcherComponent& pc)
{
    object* controller = pc.getController();
    const auto previous = controller ? reinterpret_cast<t_atom_long>(
                                           object_method(controller, gensym("disableoffset"), reinterpret_cast<void*>(1)))
                                     : 0;
    pc.duplicateSpan = {};
    pc.menu_dup();
    if (controller)
        object_method(controller, gensym("disableoffset"), reinterpret_cast<void*>(previous));
}

}  // namespace kiv::patcherview
