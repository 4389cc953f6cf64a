// The application object's "preferences" and "savesingletonspref": the Preferences window,
// the inspector of the application object.
#pragma once

#include "kiv/class.h"

namespace kiv::app {

void add_preferences_window_messages(kivclass* c);
// Closes the Preferences window (it goes before the toolkit does).
void preferences_window_free();

}  // namespace kiv::app
