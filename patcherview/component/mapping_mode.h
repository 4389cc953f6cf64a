// The editor's side of mapping mode: the learning focus box and entering or leaving the mode.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kiv/jtypes.h"
#include "kiv/symbol.h"

namespace kiv::patcherview {

class PatcherComponent;

// The box view learns next (null: none); with reveal the view's owner is asked to show the box.
void setLearningFocusBox(PatcherComponent& pc, juce::Component* box, bool reveal);
// The patcher entered or left mapping mode: the overlay follows, and on entry the first selected
// parameter box learns first and the selection is cleared.
// Whether the box view's parameter has a mapping of the type in the patcher.
bool isBoxMapped(PatcherComponent& pc, juce::Component* box, symbol* type);
void patcherviewnotify_mappingenabled(PatcherComponent& pc, bool enabled, symbol* type, const t_jrgba* colour);

}  // namespace kiv::patcherview
