/* Start-up of the built-in object classes. */
#ifndef KIV_OBJECTS_H
#define KIV_OBJECTS_H

#include "kiv/kernel.h"
#include "kiv/keyevents.h"

KIV_BEGIN_C

/* Makes the built-in box classes and registers them in "box"; call after kiv_core_init.
   Idempotent. 0 on success. */
KIV_EXPORT t_kiv_err kiv_objects_init(void);
/* Sets up the built-in classes in their fixed order (the first part of kiv_objects_init). */
KIV_EXPORT void kiv_internals_init(void);
/* Adds the creator names of the built-in classes to the object maker's class "#N". */
KIV_EXPORT void qnew_register_internals(kivclass* c);

KIV_END_C

#endif
