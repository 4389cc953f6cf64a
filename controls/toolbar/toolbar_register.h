// Making the toolbar control classes.
#pragma once

#include "kiv/class.h"
#include "toolbar/toolbar_control.h"

namespace kiv::controls::toolbar {

// Stores the host and the control record in a new control object.
void control_init(t_toolbarcontrol* x, ToolbarControlHost* host, void* control);
// A control class (its new function takes the host and the control record), not registered;
// null when it exists already or cannot be made.
kivclass* control_class(const char* name, method mnew, method mfree, long size);

void register_audio_controls();
void register_status_controls();
void register_menu_controls();
void register_plain_controls();
void register_searchbar();

}  // namespace kiv::controls::toolbar
