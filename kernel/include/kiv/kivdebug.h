/* Debug values: one "nobox" object bound to "kivdebug" whose attributes are values published
   while its "enabledebug" is set (instance counts, bytes held). Nothing is published while the
   class or the object does not exist or "enabledebug" is 0. */
#pragma once

#include "kiv/types.h"
#include "kiv/object.h"

KIV_BEGIN_C

/* Makes the class when missing, then a new instance with "enabledebug" 0, bound to "kivdebug"
   and kept as the module's instance; null when it cannot be made. */
KIV_EXPORT object* kivdebug_new(void);
/* Makes the class "kivdebug" when missing; 0 or -1. */
KIV_EXPORT t_kiv_err kivdebug_initclass(void);
/* The instance's "enabledebug"; 0 without an instance. */
KIV_EXPORT t_atom_long kivdebug_isenabled(void);
/* -1 without the class, when the instance cannot be made or while not enabled; else the
   attribute of that name (added when missing) is set to the atoms and that result returned. */
KIV_EXPORT t_kiv_err kivdebug_setatoms(symbol* name, long ac, atom* av);
/* The arguments packed by the format (as atom_setformat) and published; 0 without the class,
   an instance or while not enabled. */
KIV_EXPORT t_kiv_err kivdebug_setformat(symbol* name, const char* fmt, ...);

/* An instance made (delta 1) or freed (delta -1): the count changes and is published under
   countname; while enabled, the bytes (size each, bytesname null: none) change and are
   published too. The counters belong to the caller and may be changed on any thread. */
KIV_EXPORT void kivdebug_instances(t_atom_long* count, t_atom_long* bytes, const char* countname,
                                   const char* bytesname, t_atom_long delta, t_atom_long size);

KIV_END_C
