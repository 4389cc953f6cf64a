// The object a component under the mouse stands for: the object of a box view, or the patcher
// of a view's editor; what the toolkit's jmouse_getobject answers.
#include "boxview/box_component.h"
#include "component/patcher_component.h"
#include "juceinit/toolkit_setup.h"
#include "kiv/jaccess.h"
#include "kiv/jbridges.h"

namespace kiv::patcherview {
namespace {

object* object_of_component(void* component)
{
    for (auto* c = static_cast<juce::Component*>(component); c; c = c->getParentComponent()) {
        if (auto* box = dynamic_cast<BoxComponent*>(c))
            return jbox_get_object(box->getObject());
        if (auto* editor = dynamic_cast<PatcherComponent*>(c))
            return reinterpret_cast<object*>(editor->getPatcher());
    }
    return nullptr;
}

}  // namespace

void install_mouse_object_resolver(bool on)
{
    jmouse_setobjectresolver(on ? &object_of_component : nullptr);
}

}  // namespace kiv::patcherview
