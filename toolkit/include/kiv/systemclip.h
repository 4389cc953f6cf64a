/* The system clipboard as UTF-8 text (and images read from it), and the internal class
   "clipboard" that knows the program's clipboard text formats. Main thread only. */
#ifndef KIV_SYSTEMCLIP_H
#define KIV_SYSTEMCLIP_H

#include <stddef.h>

#include "kiv/jgraphics.h"
#include "kiv/object.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* The clipboard's text: its byte length (no terminator) through length when given; with a
   handle, the text and a terminator copied into it (resized to length + 1) and 0; without a
   handle -1. An empty clipboard reads as empty text. */
KIV_EXPORT t_kiv_err systemclip_gettext(size_t* length, t_handle handle);
/* Replaces the clipboard's contents by the bytes as text (null: empty text). 0. */
KIV_EXPORT t_kiv_err systemclip_puttext(const char* text, size_t length);
KIV_EXPORT t_kiv_err systemclip_puttext_open(const char* text, size_t length);
/* 0 when the clipboard holds a readable image, else -1. With out, a new surface (the
   caller's) holding the image is stored through it. */
KIV_EXPORT t_kiv_err systemclip_getimage(t_jsurface** out);
/* Clearing is not supported: -1. */
KIV_EXPORT t_kiv_err systemclip_clear(void);
/* The clipboard's change count; the two answer the same. */
KIV_EXPORT long systemclip_changenumber(void);
KIV_EXPORT long systemclip_privatechangenumber(void);
/* The patcher on whose behalf a copy or paste runs, recorded and cleared around it. */
KIV_EXPORT void systemclip_beginpatchercontext(object* patcher);
KIV_EXPORT void systemclip_endpatchercontext(void);

/* The "clipboard" class in "nobox": made for one operation and freed by the caller. */
KIV_EXPORT void clipboard_initclass(void);
KIV_EXPORT object* clipboard_new(void);

KIV_END_C

#endif
