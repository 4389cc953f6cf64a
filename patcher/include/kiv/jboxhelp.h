/* What a box tells about itself: its description, the help and reference pages of its object,
   and the editor methods every box class gets for them. Main thread only. */
#ifndef KIV_JBOXHELP_H
#define KIV_JBOXHELP_H

#include "kiv/jbox.h"

KIV_BEGIN_C

/* The box's description: its class name, the object's help name when the class name is
   shared, "patcher - <file or name>" for a subpatcher, the help name of a placeholder. */
KIV_EXPORT symbol* jbox_getdescription(t_jbox* b);
/* Getter of the read-only "description" attribute: one symbol. */
KIV_EXPORT t_kiv_err jbox_attrgetdescription(t_jbox* b, void* attr, t_atom_long* ac, atom** av);
/* Opens the help of the box's object (or of the box). */
KIV_EXPORT void jbox_help(t_jbox* b);
/* Opens the reference page of the box's object; posts "no reference for ..." when it has none. */
KIV_EXPORT void jbox_reference(t_jbox* b);
KIV_EXPORT void jbox_openquery(t_jbox* b);
/* Writes the help-file name and a display name (both at most length bytes with the end). */
KIV_EXPORT void jbox_get_helpname_for_namespace(t_jbox* b, symbol* ns, char* helpname, char* displayname,
                                                long length);
/* Nothing opens help for an object by name here: -1. */
KIV_EXPORT t_kiv_err openhelp(object* x, const char* name);
/* Adds "description", "help", "reference" and "openquery" to a box class. */
KIV_EXPORT void jbox_register_editor(kivclass* c);

/* Who opens a class's reference page (classname, namespace); null: nobody. The previous one is
   returned. */
typedef void (*t_jbox_refpage_opener)(symbol* classname, symbol* ns);
KIV_EXPORT t_jbox_refpage_opener jbox_set_refpage_opener(t_jbox_refpage_opener opener);

KIV_END_C

#endif
