#pragma once
// The magnifier: a round window above all patcher windows holding a second, working view of
// the patcher under the mouse, enlarged.

#include "kiv/types.h"

KIV_BEGIN_C

/* Shows the magnifier, or hides it when it shows; makes it on first use. */
void magnifier_toggle(void);
/* Frees the magnifier when it exists. */
void magnifier_shutdown(void);
/* The magnifier object, or null before the first toggle. */
object* magnifier_instance(void);

KIV_END_C
