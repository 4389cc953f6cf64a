// Alignment guides shown after the selection is nudged from the keyboard.
#pragma once

namespace kiv::patcherview {

class PatcherComponent;

// Called after each keyboard nudge of the selected boxes.
void show_nudge_guides(PatcherComponent& pc);

}  // namespace kiv::patcherview
