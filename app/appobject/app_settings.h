// The application object's settings messages (timer, scheduler throttles, event interval and
// redraw rate, overdrive, cursor, system queries, default patcher size, patching and dialog
// flags, graphics and video engines) and the values they keep for the rest of the program.
#pragma once

#include "kiv/class.h"
#include "kiv/object.h"

namespace kiv::app {

void add_settings_messages(kivclass* c);
// "lockoverdrive" and "unlockoverdrive": the overdrive lock shared with the trace debugger.
void app_lockoverdrive(object* app, t_atom_long value);
void app_unlockoverdrive(object* app, t_atom_long value);
// The settings back at their first values (the application object's end).
void app_settings_reset();
// Set by an accepted "interval" and by "optionsdirty".
void app_setoptionsdirty();
bool app_optionsdirty();
short app_defaultpatcherwidth();
short app_defaultpatcherheight();
bool app_sortpatcherdictonsave();

}  // namespace kiv::app
