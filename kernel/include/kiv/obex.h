/* Object extensions (obex): a keyed store per object for per-object attributes and methods,
   its patcher ("#P"), box ("#B") and scheduler ("#S"), and other modules' named values. */
#ifndef KIV_OBEX_H
#define KIV_OBEX_H

#include "kiv/types.h"

KIV_BEGIN_C

struct _hashtab;

/* The object's obex, or null; creates none, but for an attribute whose own attributes wait to be
   made: they are made then. */
KIV_EXPORT void* object_obex_get(void* x);
/* The object's obex, created and placed when missing; null when its class allows none. */
KIV_EXPORT void* object_obex_enforce(void* x);
/* Places the obex (or clears it when null) where the class says; -1 for a null object or a
   tiny class without obex offset. */
KIV_EXPORT t_kiv_err object_obex_set(void* x, void* obex);
/* 0 and the value; -1 and null when the key is absent or the object has no obex. */
KIV_EXPORT t_kiv_err object_obex_lookup(void* x, symbol* key, void** value);
KIV_EXPORT t_kiv_err object_obex_lookuplong(void* x, symbol* key, t_atom_long* value);
KIV_EXPORT t_kiv_err object_obex_lookupsym(void* x, symbol* key, symbol** value);
/* Stores a value the obex owns (entry flags 0). */
KIV_EXPORT t_kiv_err object_obex_store(void* x, symbol* key, void* value);
/* Stores with the given hashtab entry flags, creating the obex; "#P", "#B" and "#S" are kept
   only in their fast slots (result 0). */
KIV_EXPORT t_kiv_err object_obex_storeflags(void* x, symbol* key, void* value, t_atom_long flags);
/* Store plain data (entry flags 2). */
KIV_EXPORT t_kiv_err object_obex_storelong(void* x, symbol* key, t_atom_long value);
KIV_EXPORT t_kiv_err object_obex_storesym(void* x, symbol* key, symbol* value);
/* Removes an entry without freeing its value; fast slots are left alone; -1 without obex. */
KIV_EXPORT t_kiv_err object_obex_chuck(void* x, symbol* key);
/* Sends the message out of the outlet stored under "dumpout"; -1 when there is none. */
KIV_EXPORT t_kiv_err object_obex_dumpout(void* x, symbol* s, t_atom_long argc, atom* argv);
/* Does nothing (the obex is freed with its object). */
KIV_EXPORT void object_obex_free(void* x);
/* Obsolete: posts a warning. */
KIV_EXPORT void object_obex_quickref(void* x, t_atom_long* numitems, symbol** items);

/* Per-object attributes */

/* Adds an attribute to the object (replacing and freeing one of the same name) and notifies
   "attr_added"; -2 for null arguments or an attribute without name. */
KIV_EXPORT t_kiv_err object_addattr(void* x, void* attr);
/* Builds the attribute from text and adds it; -1 when it cannot be built. */
KIV_EXPORT t_kiv_err object_addattr_parse(void* x, const char* attrname, symbol* type,
                                          t_atom_long flags, const char* parsestr);
/* Builds the attribute from a format and values and adds it; -1 when it cannot be built. */
KIV_EXPORT t_kiv_err object_addattr_format(void* x, const char* attrname, symbol* type,
                                           t_atom_long flags, const char* fmt, ...);
/* Notifies "attr_deleted", then removes and frees the attribute; 0 also when absent. */
KIV_EXPORT t_kiv_err object_deleteattr(void* x, symbol* attrname);
/* Removes the attribute without freeing it or notifying. */
KIV_EXPORT t_kiv_err object_chuckattr(void* x, symbol* attrname);
/* Adds a clone of every attribute in the table to the object. */
KIV_EXPORT t_kiv_err object_attrhash_apply(void* x, struct _hashtab* attrhash);

/* Per-object methods */

/* Adds a method to this object only; type codes follow the name and end with 0. */
KIV_EXPORT t_kiv_err object_addmethod(void* x, method m, const char* name, ...);
/* Removes and frees a per-object method. */
KIV_EXPORT t_kiv_err object_deletemethod(void* x, symbol* s);
/* Removes a per-object method without freeing it. */
KIV_EXPORT t_kiv_err object_chuckmethod(void* x, symbol* s);
/* Keeps an attribute in the object's sticky table of that kind. */
KIV_EXPORT t_kiv_err object_sticky(void* x, symbol* stickykind, symbol* name, void* attr);
/* Deletes one sticky entry, or the whole kind for a null name or "all". */
KIV_EXPORT t_kiv_err object_sticky_clear(void* x, symbol* stickykind, symbol* name);

KIV_END_C

#endif
