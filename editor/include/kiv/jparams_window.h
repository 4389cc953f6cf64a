/* The Parameters window and the Parameter Banks window of parameter hubs. */
#ifndef KIV_JPARAMS_WINDOW_H
#define KIV_JPARAMS_WINDOW_H

#include "kiv/types.h"

KIV_BEGIN_C

/* Class set-up of the Parameters window ("param_hub_window") and its table box. */
KIV_EXPORT void param_hub_window_initclass(void);
/* Class set-up of the Parameter Banks window ("param_banks_window") and its table box. */
KIV_EXPORT void param_banks_window_initclass(void);

/* Shows a command's check mark in the menus; the application installs the function. */
typedef t_kiv_err (*t_jparams_window_setstate_fn)(symbol* command, long state);
KIV_EXPORT void jparams_window_set_command_state_fn(t_jparams_window_setstate_fn fn);
t_kiv_err jparams_window_command_setstate(symbol* command, long state);

KIV_END_C

#endif
