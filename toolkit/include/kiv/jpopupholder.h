/* The popup holder: the internal ("nobox") class "jpopupholder" that shows a patcher view in a
   borderless popover instead of a window. A patcher view made with the holder class
   "jpopupholder" and a dictionary of the holder's attributes makes one, and talks to it as to a
   window object ("vis", "invis", "getrect", "setrect", ...). Main thread only. */
#ifndef KIV_JPOPUPHOLDER_H
#define KIV_JPOPUPHOLDER_H

#include "kiv/object.h"

KIV_BEGIN_C

/* Registers the class; nothing when it is registered already. */
KIV_EXPORT void jpopupholder_initclass(void);

KIV_END_C

#endif
