/* Quitting and starting the program again, through the relaunch helper in the support folder.
   Main thread. */
#ifndef KIV_RELAUNCH_H
#define KIV_RELAUNCH_H

#include "kiv/types.h"

KIV_BEGIN_C

/* Starts the helper, which waits for this process to end and then starts the program again in
   the same target, and asks the application to quit. A quit that is cancelled (a window stays
   open) ends the helper again; a request while the program already quits to start again starts
   nothing more. 0 when the program is quitting to start again, -1 when there is no helper, it
   cannot start, or the quit was cancelled. */
long cocoa_utils_relaunchkiv(void);

KIV_END_C

#endif
