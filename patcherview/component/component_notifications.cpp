// The component's side of the patcher's notifications. Box views are kept in boxview/, cord
// views in cords/.
#include "component/patcher_component.h"

#include <vector>

namespace kiv::patcherview {

void PatcherComponent::patchernotify_bglocked() {}

void PatcherComponent::boxnotify_textmargins(object*) {}
void PatcherComponent::boxnotify_grabfocus(object*) {}
void PatcherComponent::boxnotify_textchanged(object*) {}
void PatcherComponent::boxnotify_textcolor(object*) {}
void PatcherComponent::boxnotify_readonly(object*) {}
void PatcherComponent::boxnotify_wordwrap(object*) {}
void PatcherComponent::boxnotify_useellipsis(object*) {}
void PatcherComponent::boxnotify_autoscroll(object*) {}
void PatcherComponent::boxnotify_wantsreturn(object*) {}
void PatcherComponent::boxnotify_wantstab(object*) {}
void PatcherComponent::boxnotify_editonclick(object*) {}

void PatcherComponent::linenotify_addwiretap(object*) {}
void PatcherComponent::linenotify_removewiretap(object*) {}
void PatcherComponent::linenotify_pulsate(object*) {}
void PatcherComponent::linenotify_watchpoint_gotmessage(object*) {}

}  // namespace kiv::patcherview
