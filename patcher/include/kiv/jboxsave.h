/* Which attributes a saved box carries and in what form: saved attributes (left out at their
   default), frozen attributes (their freeze value), instance attributes, saved
   attribute-attributes, and the legacy defaults of boxes from older files. */
#ifndef KIV_JBOXSAVE_H
#define KIV_JBOXSAVE_H

#include "kiv/export.h"
#include "kiv/jbox.h"

KIV_BEGIN_C

struct _dictionary;

/* Writes the box's attributes into its entry (called by jbox_appendtodictionary). */
KIV_EXPORT void jbox_appendattributes(t_jbox* b, struct _dictionary* d);
/* Adds the entry's "instance_attributes" to the box (called by jbox_new). */
KIV_EXPORT void jbox_getinstanceattributes(t_jbox* b, struct _dictionary* d);
/* Keeps the entry's "saved_attribute_attributes" until jbox_process_saved_attr_attributes
   applies them (called by jbox_new and jbox_ready). */
KIV_EXPORT void jbox_cache_saved_attr_attributes(t_jbox* b, struct _dictionary* d);
KIV_EXPORT void jbox_process_saved_attr_attributes(t_jbox* b);
/* Fills the legacy defaults into a box entry of a file from before the modern look (flags
   bit 1: fill whatever the entry holds). */
KIV_EXPORT void jbox_processlegacydefaults(t_jbox* b, struct _dictionary* d, t_atom_long flags);
/* 1 when the attribute still holds its default. */
KIV_EXPORT t_atom_long jbox_isdefaultattribute(t_jbox* b, symbol* name);

KIV_END_C

#endif
