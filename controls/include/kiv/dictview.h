/* The dictionary view box ("dict.view", alias "dictionaryview") and its companion "dvwindow",
   which opens a window showing a dictionary of its own. */
#ifndef KIV_DICTVIEW_H
#define KIV_DICTVIEW_H

#include "kiv/types.h"

KIV_BEGIN_C

/* Registers both classes once. */
KIV_EXPORT void dictionaryview_initclass(void);

KIV_END_C

#endif
