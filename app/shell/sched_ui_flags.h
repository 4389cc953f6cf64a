// The scheduler's user-interface hooks: the ignore-Command-period flag (set while a modal file
// dialog runs), the should-stop hook and the suspend-notification cell published under
// "##suspend##".
#ifndef KIV_APP_SCHED_UI_FLAGS_H
#define KIV_APP_SCHED_UI_FLAGS_H

namespace kiv::app {

char sched_ui_ignorecmdperiod();
void sched_ui_setignorecmdperiod(char on);

// Publishes the suspend-notification cell and installs the should-stop hook.
void sched_ui_init();
// True when Command-period, held while the program is in front and no dialog runs, should
// stop the scheduler ("disableschedstop" off).
long sched_ui_shouldstop();
// The deferred halves of the application's suspension and resumption: 0 and 1 out of the
// outlet stored in the cell (nothing when it is empty).
void sched_notifysuspend();
void sched_notifyresume();

}  // namespace kiv::app

#endif
