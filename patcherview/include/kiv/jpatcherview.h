/* The patcher view: one view of a patcher, class "patcherview" of the "nobox" namespace, made
   with object_new_typed("nobox", "patcherview", argc, argv): argv[0] the patcher; argv[1] an
   owner object, or a symbol naming the holder's class ("" for no holder); further atoms go to
   the holder. The patcher sends its views "patchernotify", "boxnotify" and "linenotify". */
#ifndef KIV_JPATCHERVIEW_H
#define KIV_JPATCHERVIEW_H

#include "kiv/export.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* Sets up the GUI toolkit, the look and feel, the event-context bridge and the tooltip window;
   before the first view and after the drawing layer. */
KIV_EXPORT void patcherview_initjuce(void);
/* Tears down what patcherview_initjuce made, the drawing layer and the system menus, then the
   toolkit. */
KIV_EXPORT void patcherview_uninitjuce(void);
/* Defines and registers the class; a second call does nothing. */
KIV_EXPORT void patcherview_initclass(void);

/* Queues one refresh of the view's toolbars and the menus (many calls in one pass: one run). */
KIV_EXPORT void patcherview_commandupdate(object* view);
/* The queued refresh itself. */
KIV_EXPORT void patcherview_docommandupdate(object* view);

/* Methods "setmaxdeferredpaintrects" and "enablefontfallback" of the application object. */
void kiv_set_maxdeferredpaintrects(object* app, t_atom_long n);
void kiv_set_enablefontfallback(object* app, t_atom_long flag);

KIV_END_C

#endif
