/* Preset records of the older text form. A preobj is one preset slot: a flat atom list of
   entries (length L counting the four header atoms, target object, target class name,
   selector, then L - 4 arguments) after an initial 0. A vpreset collects the records of a
   preset box by slot number: "#N vpreset" makes one and binds "#X" to it, and each following
   "#X append SLOT VALUE ATOMS..." fills slot SLOT (counting from 1). */
#ifndef KIV_JLEGACYPRESETS_H
#define KIV_JLEGACYPRESETS_H

#include "kiv/atomarray.h"
#include "kiv/export.h"
#include "kiv/jtypes.h"
#include "kiv/linklist.h"

KIV_BEGIN_C

typedef struct _preobj {
    struct object ob;
    char set;            /* 1 once the slot was filled */
    char value;          /* the second atom of the filling "append" */
    t_atomarray* atoms;  /* holds objects without owning them */
} t_preobj;

typedef struct _vpreset {
    struct object ob;
    t_linklist* records; /* preobj records, slot n at index n - 1; owned by the vpreset */
} t_vpreset;

/* The highest slot number "append" accepts. */
enum { VPRESET_MAXSLOT = 65536 };

/* A vpreset with no records, bound to "#X"; null when the classes cannot be made. */
KIV_EXPORT t_vpreset* vpreset_new(void);
/* Unbinds "#X" when it names this vpreset; frees the records the vpreset still holds. */
KIV_EXPORT void vpreset_free(t_vpreset* x);
/* "append SLOT VALUE ATOMS...": the first append to a slot replaces the record's atoms, later
   ones add to them. A slot below 1 or above VPRESET_MAXSLOT is refused with an error. */
KIV_EXPORT void vpreset_append(t_vpreset* x, symbol* s, long ac, atom* av);

KIV_EXPORT t_preobj* preobj_new(void);
KIV_EXPORT void preobj_free(t_preobj* x);
/* Appends the entry for one message to target. */
KIV_EXPORT void preobj_append(t_preobj* x, object* target, symbol* selector, long argc, atom* argv);

KIV_END_C

#endif
