/* The host sequencer's colour table: 71 named colours with their defaults, which parameter
   boxes, their context menus and the colour popup's host palettes read. */
#ifndef KIV_PARAM_COLORS_H
#define KIV_PARAM_COLORS_H

#include "kiv/jtypes.h"
#include "kiv/object.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* 71. */
KIV_EXPORT long arvo_default_color_count(void);
/* Row n's name; the empty string outside 0 to 70. */
KIV_EXPORT const char* arvo_default_color_string(long n);
/* Row n's colour (0 0 0 0 outside 0 to 70), into out; returns out. */
KIV_EXPORT t_jrgba* arvo_default_color_rgba(t_jrgba* out, long n);
/* The host colour of that name (with or without the "arvo_" prefix) into out: 0; -1 when the
   name is no host colour (out then opaque, red, green and blue unchanged). The object is not
   read. */
KIV_EXPORT t_kiv_err object_parameter_color_get(object* ignored, symbol* name, t_jrgba* out);

KIV_END_C

#endif
