/* The inlet and outlet boxes (classes "inlet" and "outlet" in "box"): they give the patcher
   holding them an inlet or an outlet on the box that shows it. */
#ifndef KIV_JINOUTLET_H
#define KIV_JINOUTLET_H

#include "kiv/jbox.h"

KIV_BEGIN_C

/* Register the classes; 0, or -1 when a class could not be made. */
KIV_EXPORT t_kiv_err jinlet_initclass(void);
KIV_EXPORT t_kiv_err joutlet_initclass(void);

KIV_END_C

#endif
