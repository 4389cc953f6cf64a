/* The "bpatcher" box: a whole patcher shown and run inside a rectangle of its parent patcher,
   read from the file its "name" attribute gives, or kept inside the box ("embed" on). The box's
   object is the contained patcher while there is one. */
#ifndef KIV_JBPATCHER_H
#define KIV_JBPATCHER_H

#include "kiv/jbox.h"
#include "kiv/jpatcher.h"

KIV_BEGIN_C

#define JBPATCHER_MAXARGS 256

typedef struct _jbpatcher {
    t_jbox box;
    symbol* name;                 /* "<none>" when none */
    object* patcher;              /* the contained patcher as shown and saved */
    t_atom_long argc;
    atom argv[JBPATCHER_MAXARGS];
    object* bpchainnext;          /* the earlier binding of "#BP" while an old-form patcher is read */
    t_atom_long ready;
    t_jrgba bgcolor;
    short fromfile;
    short path;
    char embed;
    char haspatcher;
    t_fourcc filetype;
    object* extractholder;        /* the loaded file while "extract" shows an inner patcher of it */
    char extract;
    object* answered;             /* the last "patcherdictionary" answer, kept until the next */
} t_jbpatcher;

/* Registers the class in "box"; 0, or -1. */
KIV_EXPORT t_kiv_err jbpatcher_initclass(void);

KIV_EXPORT void jbpatcher_setpatcher(t_jbpatcher* x, object* patcher);
/* Loads the patcher file; with saveundo inside a transaction, the current patcher is recorded
   for undo first. */
KIV_EXPORT void jbpatcher_doreplace(t_jbpatcher* x, symbol* name, t_atom_long saveundo);
KIV_EXPORT void jbpatcher_replace(t_jbpatcher* x, symbol* name);
KIV_EXPORT object* jbpatcher_load(t_jbpatcher* x, const char* filename, short path, t_fourcc type,
                                  t_atom_long argc, atom* argv);
KIV_EXPORT void jbpatcher_fromdictionary(t_jbpatcher* x, struct _dictionary* d);
KIV_EXPORT object* jbpatcher_extract(t_jbpatcher* x, object* patcher);
/* Box-dictionary entries from the arguments of an older box line; -1 without dictionary or
   with fewer than 6 atoms. */
KIV_EXPORT t_kiv_err jbpatcher_stdargs(struct _dictionary* d, symbol* s, t_atom_long argc, atom* argv);
/* Context menu: step 0 fills the items and answers the count in *step; 1 and 2 run them. */
KIV_EXPORT void jbpatcher_contextmenu(t_jbpatcher* x, t_atom_long* step, symbol** items);
/* The dictionary of the object box that replaces this one, in *out. */
KIV_EXPORT void* jbpatcher_transform_topatcher(t_jbpatcher* x, symbol* s, void** out);

KIV_END_C

#endif
