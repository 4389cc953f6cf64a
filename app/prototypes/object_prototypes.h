/* Object prototypes: named starting configurations for boxes of a class, read from the
   "object-prototypes" folders. A folder holds one sub-folder per class (the groups "kiv" and
   "k4a" hold class folders themselves); every patcher file in a class folder, at any depth, is
   a prototype named after the file without its suffix. Main thread only. */
#ifndef KIV_APP_OBJECT_PROTOTYPES_H
#define KIV_APP_OBJECT_PROTOTYPES_H

#include "kiv/binbuf.h"
#include "kiv/dictionary.h"
#include "kiv/symbol.h"

KIV_BEGIN_C

typedef struct _protorec {
    symbol* filename;
    symbol* name; /* the file name without its suffix */
    short folder;
} t_protorec;

/* Gathers the prototype folders once, and installs the prototypes as the source that box
   drops and the controller use. Without a folder nothing is kept and a later call tries again. */
void prototype_init5(void);
/* Forgets every prototype and the folders (the next prototype_init5 gathers again). */
void prototype_free(void);
/* Adds every class folder of a prototype folder. */
void prototype_gather(short folder);
/* Makes the class record on first use, adds the folder to it (when not 0) and scans all of the
   class's folders again. */
void prototype_update(symbol* classname, short folder);
/* The class's prototype of that name, or null. */
const t_protorec* prototype_getnamed(symbol* classname, symbol* name);
/* The prototype's box dictionary (a ".kivproto" file); with a null class, the first class that
   has a prototype of that name. 0 and a new dictionary the caller frees, or -1. */
t_kiv_err prototype_getdictionary(symbol* classname, symbol* name, t_dictionary** d);
/* The prototype file read as messages into a new buffer the caller frees; -1 when the class or
   the prototype is unknown, else the reader's result. */
t_kiv_err prototype_getbinbuf(symbol* classname, symbol* name, binbuf** b);

KIV_END_C

#endif
