/* The scripted-drawing object "mgraphics" (namespace "nobox") and its wrappers
   "mgraphics_pattern", "mgraphics_path" and "mgraphics_svg": the drawing interface behind
   messages with atom arguments. Created with a box object it draws with the context installed
   in its "jgraphics" attribute; created with a width and a height it draws into its own image. */
#ifndef KIV_MGRAPHICS_H
#define KIV_MGRAPHICS_H

#include "kiv/export.h"

KIV_BEGIN_C

typedef struct _mgraphics t_mgraphics;

/* Makes and registers the four classes (start-up); later calls do nothing. */
KIV_EXPORT void mgraphics_initclass(void);

KIV_END_C

#endif
