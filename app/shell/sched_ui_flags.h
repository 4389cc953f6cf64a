// The scheduler's ignore-Command-period flag: set while a modal file dialog runs.
#ifndef KIV_APP_SCHED_UI_FLAGS_H
#define KIV_APP_SCHED_UI_FLAGS_H

namespace kiv::app {

char sched_ui_ignorecmdperiod();
void sched_ui_setignorecmdperiod(char on);

}  // namespace kiv::app

#endif
