// The scale commands: the frame they put around the selected boxes.
#include "component/patcher_component.h"
#include "gestures/editing_gestures.h"
#include "gestures/scale_frame.h"

namespace kiv::patcherview {

BoxScalingComponent* scaling_component(PatcherComponent& pc)
{
    return dynamic_cast<BoxScalingComponent*>(pc.boxScalingComponent.get());
}

void scaling_forget(PatcherComponent& pc, object* boxOrLine)
{
    if (BoxScalingComponent* f = scaling_component(pc))
        f->forget(boxOrLine);
}

void handle_scale_menu(PatcherComponent& pc, int mode)
{
    if (BoxScalingComponent* existing = scaling_component(pc); existing && existing->getScaleMode() == mode) {
        pc.boxScalingComponent.reset();
    } else {
        pc.updateSelectionForView();
        if (pc.getSelectedBoxes().empty())
            return;
        pc.boxScalingComponent = std::make_unique<BoxScalingComponent>(pc, mode, nullptr, true);
    }
    // The frame's handles stand for the boxes' own while it shows.
    pc.getSelectedBoxSet().updateComponents();
}

void EditingGestures::showScaleMenu(PatcherComponent& pc)
{
    handle_scale_menu(pc, BoxScalingComponent::ScaleModeObjects);
}

}  // namespace kiv::patcherview
