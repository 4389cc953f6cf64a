/* The "kivzlib" class of "nobox": reads and writes zip archives for the callers that reach it by
   name (project and package archives, collectives). Paths are absolute, in the system's form or
   the kernel's. */
#pragma once

#include "kiv/object.h"

KIV_BEGIN_C

/* Registers the class once. */
void kivzlib_initclass(void);

KIV_END_C
