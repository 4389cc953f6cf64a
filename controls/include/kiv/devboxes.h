/* Developer test boxes: the drawing tester "jgraphics_tester" and the data view clients
   "jdatatest" and "fcb". */
#ifndef KIV_DEVBOXES_H
#define KIV_DEVBOXES_H

#include "kiv/types.h"

KIV_BEGIN_C

/* Makes the "jgraphics_tester" box class; once. */
KIV_EXPORT void jgraphics_tester_initclass(void);
/* Makes the "jdatatest" and "fcb" box classes; once. */
KIV_EXPORT void jdatatest_initclass(void);

KIV_END_C

#endif
