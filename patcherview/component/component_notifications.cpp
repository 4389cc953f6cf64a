// The component's side of the patcher's notifications. Box views are kept in boxview/, cord
// views in cords/.
#include "component/patcher_component.h"

#include <vector>

namespace kiv::patcherview {

void PatcherComponent::boxnotify_grabfocus(object*) {}


}  // namespace kiv::patcherview
