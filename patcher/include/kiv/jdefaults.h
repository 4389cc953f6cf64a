/* Attributes at their default value are left out of saved dictionaries; changed
   attribute-attributes of one object are saved under "saved_attribute_attributes". */
#ifndef KIV_JDEFAULTS_H
#define KIV_JDEFAULTS_H

#include "kiv/export.h"
#include "kiv/types.h"

KIV_BEGIN_C

struct _dictionary;

/* 1 when the attribute holds its default: inherited from a style (itself or its
   "stylealias"), equal to its theme default ("defaultname"), or equal to its "default". */
KIV_EXPORT t_atom_long object_isdefaultattribute(void* x, symbol* name);
/* Removes every entry holding a default value; a nested dictionary under an attribute's name
   is taken as that attribute's attribute-attributes. */
KIV_EXPORT void object_removedefaultattributes(void* x, struct _dictionary* d);
/* Writes the attributes carrying the flag attribute-attribute into a new dictionary, sorted by
   name and without defaults, stored under the key (nothing when none remains). */
KIV_EXPORT void object_appendobjectattributes(void* x, struct _dictionary* d, symbol* flagname,
                                              t_atom_long frozen, symbol* key);
/* Writes "saved_attribute_attributes" for attributes marked "attr_attr_save". */
KIV_EXPORT void object_append_saved_attr_attributes(void* x, struct _dictionary* d);
/* 1 when the dictionary held "saved_attribute_attributes" (then applied to this object's own
   attributes), else 0. */
KIV_EXPORT t_atom_long object_process_saved_attr_attributes(void* x, struct _dictionary* d);

KIV_END_C

#endif
