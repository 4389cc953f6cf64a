/* The window object: the internal ("nobox") class "jwind" that owns the top-level window of
   an owner object (a patcher view, a text editor, a browser). Made with
   object_new_typed("nobox", "jwind", 1, {owner as an object atom}); its attributes and
   messages read and set the window, many of them forwarded to the owner. Main thread only,
   except "repaint". */
#ifndef KIV_JWIND_H
#define KIV_JWIND_H

#include "kiv/object.h"
#include "kiv/types.h"

KIV_BEGIN_C

struct _jwind;
typedef struct _jwind t_jwind;

/* Registers the class once and interns the words of the old-format window scripting. */
KIV_EXPORT void jwind_initclass(void);

/* The owner (null for a null window object). */
KIV_EXPORT object* jwind_getowner(t_jwind* x);
/* The native handle of the window's peer; 0 without window object, window or peer. */
KIV_EXPORT void* jwind_getsyswind(t_jwind* x);

/* The close procedure of "close" and of the window's close button: -1 when the close was
   refused or cancelled (the owner then got "close_canceled", unless a save failed), else 0. */
KIV_EXPORT t_atom_long jwind_close(t_jwind* x);
/* Saving through the owner: 0 when saved; non-zero otherwise (-1 for a cancelled dialog). */
KIV_EXPORT t_atom_long jwind_save(t_jwind* x);
KIV_EXPORT t_atom_long jwind_saveas(t_jwind* x);

KIV_END_C

#endif
