/*
 * Passes a keyboard nudge on to the patcher component's listeners that handle sizing, asking them
 * to show their guides; other listeners fail the cast and are skipped.
 */
#include "gestures/nudge_guides.h"

#include "component/component_listeners.h"
#include "component/patcher_component.h"

namespace kiv::patcherview {

void show_nudge_guides(PatcherComponent& pc)
{
    for (const auto& listener : pc.getListeners())
        if (auto* sizing = dynamic_cast<SizingPatcherComponentListener*>(listener.get()))
            sizing->showNudgeGuides();
}

}  // namespace kiv::patcherview
