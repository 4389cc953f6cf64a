/* Placeholder boxes: what stands in for a class that cannot be found or made, so that the box
   keeps its cords and saves back unchanged. "jbogus" is the object of an object box;
   "juibogus" is a whole user-interface box that keeps its missing class under "realclass". */
#ifndef KIV_JPLACEHOLDER_H
#define KIV_JPLACEHOLDER_H

#include "kiv/jbox.h"

KIV_BEGIN_C

struct _dictionary;
struct _dictionary_entry;
struct _jpatcher;

/* Defines and registers both classes in "box"; 0, or -1 when a class could not be made. */
KIV_EXPORT t_kiv_err jbogus_initclass(void);

/* A placeholder object; reports why the object maker's last creation failed. */
KIV_EXPORT void* jbogus_new(void);
/* A placeholder box from its box dictionary (the dictionary atom); null without one. */
KIV_EXPORT void* juibogus_new(symbol* s, t_atom_long argc, atom* argv);
KIV_EXPORT void juibogus_free(t_jbox* b);

/* Port n of a placeholder box, creating ports up to n; for any other box the existing port. */
KIV_EXPORT void* jbogus_makeinlet(t_jbox* b, t_atom_long n);
KIV_EXPORT void* jbogus_makeoutlet(t_jbox* b, t_atom_long n);

/* Takes over one dictionary entry as a saved attribute of the box; context points at
   { dictionary, box }. */
KIV_EXPORT void object_addattrs_fromdictionary_cb(struct _dictionary_entry* entry, void* context);

/* Makes a "juibogus" box in the patcher from a clone of the box dictionary, marks it as a
   placeholder and posts "no such object" from the box, which the console names by its missing
   class. The box, or null. */
KIV_EXPORT t_jbox* jpatcher_makejuibogus(struct _jpatcher* p, struct _dictionary* d, symbol* classname);

KIV_END_C

#endif
