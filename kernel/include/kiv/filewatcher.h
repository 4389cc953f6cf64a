/* File watchers: an owner is told, about a second after the last change, that a watched
   folder changed or that a watched file got a new modification time. Events come from one
   change-notification thread; the reports run on the main thread through a scheduler clock. */
#ifndef KIV_FILEWATCHER_H
#define KIV_FILEWATCHER_H

#include "kiv/types.h"

KIV_BEGIN_C

typedef struct _filewatcher t_filewatcher;
typedef struct _filewatcherclient t_filewatcherclient;

/* A watcher of the file name in the folder, or of the folder itself (name null or empty).
   A name that names a sub-folder watches that sub-folder (the owner then gets an empty
   name). On a change the owner's "filechanged" method is called with the file name (a C
   string) and the path id. Null when a named sub-folder cannot be resolved. */
KIV_EXPORT t_filewatcher* filewatcher_new(void* owner, short path, const char* name);
/* Starts watching; 0, or -1 (a collective volume, a missing file or folder). */
KIV_EXPORT short filewatcher_start(t_filewatcher* w);
KIV_EXPORT short filewatcher_start_result(t_filewatcher* w);
/* Stops watching and forgets a pending report. */
KIV_EXPORT void filewatcher_stop(t_filewatcher* w);
/* Stops the watcher and frees it. */
KIV_EXPORT void filewatcher_free(t_filewatcher* w);
/* The watched folder's path id and whether the watcher runs. */
KIV_EXPORT short filewatcher_getpath(const t_filewatcher* w);
KIV_EXPORT char filewatcher_getstarted(const t_filewatcher* w);
KIV_EXPORT t_atom_long filewatcher_getmoddate(const t_filewatcher* w);

/* Shared watchers: clients on the same path and name share one watcher. Each client's owner
   gets "filechanged" without arguments. */
KIV_EXPORT t_filewatcherclient* filewatcherclient_new(void* owner, short path, const char* name);
KIV_EXPORT void filewatcherclient_free(t_filewatcherclient* c);
KIV_EXPORT void filewatcherclient_start(t_filewatcherclient* c);
KIV_EXPORT void filewatcherclient_stop(t_filewatcherclient* c);
/* Tells every other client of the shared watcher that the file changed. */
KIV_EXPORT void filewatcherclient_notifyotherclients(t_filewatcherclient* c);
/* 1 when (path, name) is the key of the client's shared watcher. */
KIV_EXPORT long filewatcherclient_matchkeyforpath(t_filewatcherclient* c, short path, const char* name);

KIV_END_C

#endif
