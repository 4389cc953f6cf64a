/* Quitting and starting the program again, through the relaunch helper in the support folder.
   Main thread. */
#ifndef KIV_RELAUNCH_H
#define KIV_RELAUNCH_H

#include "kiv/types.h"

KIV_BEGIN_C

/* Starts the helper, which waits for this process to end and then starts the program again in
   the same target, and asks the application to quit (which a save question may still cancel).
   0 when the helper was started, -1 when there is none or it cannot start. */
long cocoa_utils_relaunchkiv(void);

KIV_END_C

#endif
