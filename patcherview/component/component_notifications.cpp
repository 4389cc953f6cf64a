// The component's side of the patcher's notifications. There are no box or cord views yet:
// each handler is where its view is made, changed or removed.
#include "component/patcher_component.h"

#include <vector>

namespace kiv::patcherview {

void PatcherComponent::patchernotify_bglocked() {}

void PatcherComponent::boxnotify_newobject(object*) {}
// A freed box leaves the selection.
void PatcherComponent::boxnotify_free(object* box)
{
    std::erase(selectedBoxes, box);
}
void PatcherComponent::boxnotify_presentation_rect(object*) {}
void PatcherComponent::boxnotify_zorder(object*) {}
void PatcherComponent::boxnotify_hidden(object*) {}
void PatcherComponent::boxnotify_canhilite(object*) {}
void PatcherComponent::boxnotify_ignoreclick(object*) {}
void PatcherComponent::boxnotify_redraw(object*) {}
void PatcherComponent::boxnotify_redrawcontents(object*) {}
void PatcherComponent::boxnotify_color(object*) {}
void PatcherComponent::boxnotify_textmargins(object*) {}
void PatcherComponent::boxnotify_grabfocus(object*) {}
void PatcherComponent::boxnotify_inletoutlet(object*) {}
void PatcherComponent::boxnotify_presentation(object*) {}
void PatcherComponent::boxnotify_opaque(object*) {}
void PatcherComponent::boxnotify_useimagebuffer(object*) {}
void PatcherComponent::boxnotify_annotation(object*) {}
void PatcherComponent::boxnotify_textchanged(object*) {}
void PatcherComponent::boxnotify_textcolor(object*) {}
void PatcherComponent::boxnotify_readonly(object*) {}
void PatcherComponent::boxnotify_wordwrap(object*) {}
void PatcherComponent::boxnotify_useellipsis(object*) {}
void PatcherComponent::boxnotify_autoscroll(object*) {}
void PatcherComponent::boxnotify_wantsreturn(object*) {}
void PatcherComponent::boxnotify_wantstab(object*) {}
void PatcherComponent::boxnotify_editonclick(object*) {}

juce::Component* PatcherComponent::getBoxComponent(object*) const
{
    return nullptr;
}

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
