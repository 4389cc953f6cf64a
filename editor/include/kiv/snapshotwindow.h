/* The snapshots window ("snapshotwindow" in "nobox"): the snapshots of one object in a list
   box ("snapshotlistview" in "box") with the snapshot commands. */
#ifndef KIV_SNAPSHOTWINDOW_H
#define KIV_SNAPSHOTWINDOW_H

#include "kiv/types.h"

KIV_BEGIN_C

/* Registers both classes; 0, or -1 when a class cannot be made. */
KIV_EXPORT t_kiv_err snapshotwindow_initclass(void);
/* A window showing the object's snapshots; in the holder's sidebar when a holder is given
   (it answers "getholder", "setdocwindowview" and "currenttabpatcherview"), else in a window
   of its own. */
KIV_EXPORT object* snapshotwindow_new(object* snapshotobject, object* holder);
/* The shared patcher-snapshots toggle (on at start): with nothing selected the window shows
   the top patcher's snapshots. */
KIV_EXPORT t_atom_long* snapshotwindow_patchersnapshots(void);

KIV_END_C

#endif
