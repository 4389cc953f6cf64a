/* Attribute arguments of box texts ("@name values" groups) and box dictionaries, class
   attributes, and attribute-attributes at class and object level. */
#ifndef KIV_ATTRARGS_H
#define KIV_ATTRARGS_H

#include "kiv/types.h"

KIV_BEGIN_C

struct kivclass;
struct _dictionary;

/* Attribute arguments and dictionaries */

/* Index of the first "@name" atom (symbol or string object); ac when there is none. */
KIV_EXPORT long attr_args_offset(short ac, atom* av);
/* Sends every "@name values" group to the object as the attribute's message; a trailing
   name without values is dropped. Names the user cannot set are reported. */
KIV_EXPORT void attr_args_process(void* x, short ac, atom* av);
/* As attr_args_process; flags bit 0 also applies a trailing name with no atoms. */
KIV_EXPORT void attr_args_process_flags(void* x, short ac, atom* av, long flags);
/* Appends each group with values to the dictionary: one atom, or a list for two and more. */
KIV_EXPORT void attr_args_dictionary(struct _dictionary* d, short ac, atom* av);
/* Sets the object's attributes from a box dictionary ("style" never, "parameter_enable"
   last), then clears every dirty mark. 0; -2 for a null object or dictionary. */
KIV_EXPORT t_kiv_err attr_dictionary_process(void* x, struct _dictionary* d);
/* Posts "invalid attribute %s" for each key that names no usable attribute. 0; -2 for null. */
KIV_EXPORT t_kiv_err attr_dictionary_check(void* x, struct _dictionary* d);
/* Sets "parameter_enable" from the dictionary when both have it. 0; -2 for null. */
KIV_EXPORT t_kiv_err object_attr_parameter_process(void* x, struct _dictionary* d);
/* Clears the dirty flag of every attribute of the object; 0. */
KIV_EXPORT t_kiv_err object_attr_cleanall(void* x);

/* Class attributes */

/* Adds the attribute (sticky attribute-attributes applied first) to the class table,
   replacing one of the same name. 0; -2 for null arguments or a nameless attribute; -1 when
   the table cannot be made. */
KIV_EXPORT t_kiv_err class_addattr(struct kivclass* c, void* attr);
/* The class's attribute of that name, or null. */
KIV_EXPORT void* class_attr_get(struct kivclass* c, symbol* name);
/* Generic attributes with an initial value, added with class_addattr; -1 when not made. */
KIV_EXPORT t_kiv_err class_addattr_atoms(struct kivclass* c, const char* name, symbol* type, long flags,
                                         long ac, atom* av);
KIV_EXPORT t_kiv_err class_addattr_parse(struct kivclass* c, const char* name, symbol* type, long flags,
                                         const char* text);
/* At most eight integer-class values follow the format (no floating-point values). */
KIV_EXPORT t_kiv_err class_addattr_format(struct kivclass* c, const char* name, symbol* type, long flags,
                                          const char* fmt, ...);

/* Class attribute-attributes: -1 and "class_attr_addattr: error, class %s does not have attr
   %s" when the class lacks the attribute. */
KIV_EXPORT t_kiv_err class_attr_addattr(struct kivclass* c, const char* attrname, void* attrattr);
KIV_EXPORT t_kiv_err class_attr_addattr_atoms(struct kivclass* c, const char* attrname, const char* attrattrname,
                                              symbol* type, long flags, long ac, atom* av);
KIV_EXPORT t_kiv_err class_attr_addattr_parse(struct kivclass* c, const char* attrname, const char* attrattrname,
                                              symbol* type, long flags, const char* text);
KIV_EXPORT t_kiv_err class_attr_addattr_format(struct kivclass* c, const char* attrname,
                                               const char* attrattrname, symbol* type, long flags,
                                               const char* fmt, ...);
KIV_EXPORT void* class_attr_attr_get(struct kivclass* c, symbol* attrname, symbol* attrattrname);
KIV_EXPORT t_kiv_err class_attr_attr_setvalueof(struct kivclass* c, symbol* attrname, symbol* attrattrname,
                                                long ac, atom* av);
KIV_EXPORT t_kiv_err class_attr_attr_getvalueof(struct kivclass* c, symbol* attrname, symbol* attrattrname,
                                                long* ac, atom** av);

/* Object attributes and attribute-attributes */

/* A generic attribute with the atoms, added to this object only; -1 when not made. */
KIV_EXPORT t_kiv_err object_addattr_atoms(void* x, symbol* name, symbol* type, long flags, long ac,
                                          atom* av);
/* Gives the object its own clone of the attribute (0 at once when it has one); -1 and an
   error when there is no such attribute or the clone fails. */
KIV_EXPORT t_kiv_err object_attr_enforcelocal(void* x, symbol* attrname);
/* Adds the attribute-attribute to the object's own copy of the attribute; -1 on failure. */
KIV_EXPORT t_kiv_err object_attr_addattr(void* x, symbol* attrname, void* attrattr);
KIV_EXPORT t_kiv_err object_attr_addattr_atoms(void* x, symbol* attrname, symbol* attrattrname, symbol* type,
                                               long flags, long ac, atom* av);
KIV_EXPORT t_kiv_err object_attr_addattr_parse(void* x, const char* attrname, const char* attrattrname,
                                               symbol* type, long flags, const char* text);
/* At most eight integer-class values follow the format (no floating-point values). */
KIV_EXPORT t_kiv_err object_attr_addattr_format(void* x, const char* attrname, const char* attrattrname,
                                                symbol* type, long flags, const char* fmt, ...);
/* The attribute-attribute of the object's attribute (its own copy first, else the class's). */
KIV_EXPORT void* object_attr_attr_get(void* x, symbol* attrname, symbol* attrattrname);
/* Sets it on that attribute object (a class attribute stays shared). */
KIV_EXPORT t_kiv_err object_attr_attr_setvalueof(void* x, symbol* attrname, symbol* attrattrname, long ac,
                                                 atom* av);
KIV_EXPORT t_kiv_err object_attr_attr_getvalueof(void* x, symbol* attrname, symbol* attrattrname, long* ac,
                                                 atom** av);
/* 0 when missing. */
KIV_EXPORT t_atom_long object_attr_attr_getlong(void* x, symbol* attrname, symbol* attrattrname);
/* The first atom of the value as a symbol; null when missing or empty. */
KIV_EXPORT symbol* object_attr_attr_getsym(void* x, symbol* attrname, symbol* attrattrname);

KIV_END_C

#endif
