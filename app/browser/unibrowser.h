/* The unified browser window: the class "unibrowser" (nobox) and its three kinds of page
   ("docs", "file", "pman"), their window rectangles and open states kept as preferences, and the
   base addresses of the locally installed pages. No web engine is built in: the constructor
   answers no object, so a request for a browser opens nothing. Main thread only. */
#pragma once

#include "kiv/atom.h"
#include "kiv/jtypes.h"
#include "kiv/object.h"

KIV_BEGIN_C

/* The instance a window built around a web view would fill. */
typedef struct _unibrowser {
    object ob;
    object* patcher;
    object* view;
    object* webview;
    object* server; /* the search server whose "port" is forwarded */
    symbol* url;
    symbol* kind;
    t_rect rect;
} t_unibrowser;

/* Registers "unibrowser" in "nobox", the styles, the six preferences, and finds the base
   addresses; once per kernel run. */
void unibrowser_initclass(void);
/* Asks for a browser of the kind at the address ("unibrowser" made in "nobox"). */
KIV_EXPORT void unibrowser_newbrowser(symbol* url, symbol* kind);
/* Finds the versions in the installed "docs" folder (once per run), then the base addresses:
   the preferences folder's "Updates" first, the installed "docs" folder second. */
KIV_EXPORT void unibrowser_getbasepaths(void);
/* As unibrowser_getbasepaths with the two folders given as absolute names (either may be null
   or missing); the versions are read again from the installed folder. */
KIV_EXPORT void unibrowser_findbasepaths(const char* updates, const char* installed);
/* The base address of a kind ("docs", "file", "pman"); the empty text while none was found. */
KIV_EXPORT const char* unibrowser_basepath(symbol* kind);
/* The version found for a kind in the installed folder; the empty text when none. */
KIV_EXPORT const char* unibrowser_version(symbol* kind);
/* The window rectangle of a kind (x, y, width, height); null for an unknown kind. */
KIV_EXPORT const double* unibrowser_rect(symbol* kind);

/* Each request to make a browser goes to the observer too, with its arguments (null: none). */
typedef void (*unibrowser_observer_fn)(long ac, atom* av);
KIV_EXPORT void unibrowser_setobserver(unibrowser_observer_fn fn);

/* No communicator is made here: the set-up does nothing, the shut-down frees none. */
void unibrowser_communicator_initclass(void);
void unibrowser_communicator_shutdown(void);

KIV_END_C
