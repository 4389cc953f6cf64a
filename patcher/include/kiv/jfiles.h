/* A patcher's file: its type, path and folder, its help name, and the messages that follow or
   reopen the file. */
#ifndef KIV_JFILES_H
#define KIV_JFILES_H

#include "kiv/export.h"
#include "kiv/fileformat.h"
#include "kiv/jtypes.h"

KIV_BEGIN_C

struct _jpatcher;

/* 'aqvd', 'mSnp', 'JSON', the owner's answer, or a code made from the class namespace. */
KIV_EXPORT symbol* jpatcher_getfiletype(struct _jpatcher* x);
KIV_EXPORT t_fourcc jpatcher_filetype(struct _jpatcher* x);
/* Full path of the file and its folder; the empty symbol when the patcher has none. */
KIV_EXPORT symbol* jpatcher_getfilepath(struct _jpatcher* x);
KIV_EXPORT symbol* jpatcher_getpathname(struct _jpatcher* x);
/* The name under which the patcher's help is found, into name (MAX_FILENAME_CHARS bytes). */
KIV_EXPORT void jpatcher_helpname(struct _jpatcher* x, char* name);
/* "vis" to the parent patcher / the top patcher. */
KIV_EXPORT void jpatcher_openparent(struct _jpatcher* x);
KIV_EXPORT void jpatcher_opentoppatcher(struct _jpatcher* x);
/* The first windowed view's save rectangle (save != 0) or rectangle, else "defrect"; -1 for null. */
KIV_EXPORT t_kiv_err jpatcher_getrect_imp(struct _jpatcher* x, t_rect* r, t_atom_long save);
/* "pupdate" (o, x) to the object. */
KIV_EXPORT void jpatcher_pupdate(struct _jpatcher* x, object* o);
/* The file changed on disk: the containing box (or the owner) is told "pupdate" and the top
   patcher's clients are notified. */
KIV_EXPORT void jpatcher_filechanged(struct _jpatcher* x);
/* Frees the file watcher. */
KIV_EXPORT void jpatcher_release_resources(struct _jpatcher* x);

KIV_END_C

#endif
