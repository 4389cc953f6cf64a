// The component's side of the patcher's notifications. Box views are kept in boxview/, cord
// views in cords/.
#include "component/patcher_component.h"

#include <vector>

namespace kiv::patcherview {

void PatcherComponent::boxnotify_grabfocus(object*) {}

void PatcherComponent::linenotify_addwiretap(object*) {}
void PatcherComponent::linenotify_removewiretap(object*) {}
void PatcherComponent::linenotify_pulsate(object*) {}
void PatcherComponent::linenotify_watchpoint_gotmessage(object*) {}

}  // namespace kiv::patcherview
