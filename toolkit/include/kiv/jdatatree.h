/* Data trees: a tree of named items shown in a tree view, one per patcher view, and the boxes
   built on it: "jdtquery", filled and queried by messages, reporting selection and opening as
   notifications, and "jdatatreetest", which shows the search path's default folder. */
#ifndef KIV_JDATATREE_H
#define KIV_JDATATREE_H

#include "kiv/types.h"

KIV_BEGIN_C

/* The classes "jdatatreeitem", "jdatatree" and "jdatatreetest" (once). */
void jdatatree_initclass(void);
/* The box class "jdtquery" (once). */
void jdtquery_initclass(void);

KIV_END_C

#endif
