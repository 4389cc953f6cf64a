/* Tools on attribute values that the inspector and the edit controller share: the editor kind
   of an attribute, the changed-from-default test, and applying copied attributes. Main
   thread only. */
#ifndef KIV_JATTRTOOLS_H
#define KIV_JATTRTOOLS_H

#include "kiv/jpatchercontroller.h"

KIV_BEGIN_C

struct _dictionary;
struct _objectlist;

/* The kind of editor the attribute gets ("rgba", "fontsize", "flonum", "number", "text", ...);
   null when the attribute has no "style" attribute-attribute. */
KIV_EXPORT symbol* object_attr_geteditortype(void* x, symbol* name);
/* 1 when the value differs from the class's entry in "transform-defaults.json" (a flagged
   attribute with a value counts as changed while that file is missing); 0 otherwise. */
KIV_EXPORT t_atom_long object_attr_getdirty(void* x, symbol* name);
/* Forgets the defaults read from "transform-defaults.json"; the next test looks again. */
KIV_EXPORT void object_attr_getdirty_reset(void);
/* 1 when the first four of at least four atoms are integers or floats in 0..1. */
KIV_EXPORT t_atom_long atoms_could_be_rgba(t_atom_long count, const atom* atoms);
/* Sets the object's attribute from the copied attributes: the entry of that name, else the
   first entry whose value fits the attribute. 0, or -1 when nothing fits. */
KIV_EXPORT t_kiv_err dictionary_applyattributes(struct _dictionary* d, object* x, symbol* name);
/* Applies the copied attributes to every object of the list (of objects), as one "pasteattr"
   transaction of the first box's patcher controller when there is one. */
KIV_EXPORT void objectlist_apply(struct _objectlist* list, symbol* name, struct _dictionary* d);

/* Records each box's present value of the attribute as a "setattr" invocation into the open
   command's undo list (which 0) or do list (which 1). 0, or -1 without a transaction or
   boxes. */
KIV_EXPORT t_kiv_err jpatchercontroller_saveattr(t_jpatchercontroller* x, t_atom_long which, t_atom_long count,
                                                 atom* boxes, symbol* name);

KIV_END_C

#endif
