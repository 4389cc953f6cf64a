// What the scheduler needs from layers that come later: the user alert, the global
// timebase and the audio switch.
#pragma once

#include "kiv/types.h"

namespace kiv::sched {

// Shows a message to the user. Until the core interface has an alert: an error line.
void ouchstring_seam(const char* text);
// Notifies the global timebase, when one exists.
void timebase_seam_notify(symbol* message);
// Switches audio off through the object bound to "dsp" (its "attr_dspstate" set to 0).
void dsp_seam_off();

}  // namespace kiv::sched
