/* Search-path sync with a peer process. */
#ifndef KIV_REMOTEPATHSYNC_H
#define KIV_REMOTEPATHSYNC_H

#include "kiv/types.h"

KIV_BEGIN_C

/* The class "remotekivpathsync" in "nobox": a peer makes one with its object's name to keep
   this process's search path and its own in step. */
void remotekivpathsync_initclass(void);

KIV_END_C

#endif
