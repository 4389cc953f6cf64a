// The component's side of the patcher's notifications. There are no cord views yet: each
// handler is where its view is made, changed or removed. Box views are kept in boxview/.
#include "component/patcher_component.h"

#include <vector>

namespace kiv::patcherview {

void PatcherComponent::patchernotify_bglocked() {}

void PatcherComponent::boxnotify_grabfocus(object*) {}

void PatcherComponent::linenotify_linechanged(object*) {}
void PatcherComponent::linenotify_hidden(object*) {}
void PatcherComponent::linenotify_newobject(object*) {}
// A freed cord leaves the selection.
void PatcherComponent::linenotify_free(object* line)
{
    std::erase(selectedLines, line);
}
void PatcherComponent::linenotify_addwiretap(object*) {}
void PatcherComponent::linenotify_removewiretap(object*) {}
void PatcherComponent::linenotify_pulsate(object*) {}
void PatcherComponent::linenotify_watchpoint_gotmessage(object*) {}

juce::Component* PatcherComponent::getLineComponent(object*) const
{
    return nullptr;
}

}  // namespace kiv::patcherview
