/* Box creation: the patcher's "newobject" message and its wrappers, the class factory that
   evaluates object-box text, and the class prototypes that give new boxes their defaults. */
#ifndef KIV_JNEWOBJECT_H
#define KIV_JNEWOBJECT_H

#include "kiv/jbox.h"

KIV_BEGIN_C

struct _dictionary;
struct _jpatcher;

/* "newobject": a box dictionary (bare or under "box") makes a box, a placeholder standing in
   for a missing class; a symbol first calls the patcher's method of that name with the whole
   list. The box (or null) goes into rv; 0, -1, or the dictionary's error for a missing
   "kivclass". */
KIV_EXPORT t_kiv_err jpatcher_newobject(struct _jpatcher* x, symbol* s, t_atom_long argc, atom* argv, atom* rv);

/* Wrappers that send "newobject"; the box or null. The caller keeps the dictionary. */
KIV_EXPORT void* newobject_fromdictionary(void* patcher, struct _dictionary* d);
KIV_EXPORT void* newobject_sprintf(void* patcher, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
/* Object-box text (or an attribute list beginning "newobj") as a box. */
KIV_EXPORT void* newobject_fromboxtext(void* patcher, const char* text);

/* The receiver that evaluates object-box text for the patcher: the object maker "#N" for null
   or a "box" patcher, else the factory registered for the patcher's class namespace. */
KIV_EXPORT void* jpatcher_getclassfactory(struct _jpatcher* p);
/* A factory for the namespace; creator (may be null) makes objects in its place. */
typedef void* (*t_classfactory_creator)(symbol* name_space, symbol* classname, t_atom_long argc, atom* argv);
KIV_EXPORT void* jpatcher_classfactory_new(symbol* name_space, t_classfactory_creator creator);
KIV_EXPORT void* jpatcher_classfactory_anything(void* factory, symbol* s, t_atom_long argc, atom* argv);

/* 1 when the patcher's class namespace is missing, empty or "box". */
KIV_EXPORT t_atom_long jpatcher_is_box_namespace(struct _jpatcher* p);
KIV_EXPORT t_atom_long jpatcher_wantsquickref(struct _jpatcher* p);

/* The offset added to the positions of new boxes (0, 0: none). */
KIV_EXPORT void jpatcher_setoffset(struct _jpatcher* p, double x, double y);
KIV_EXPORT void jpatcher_getoffset(struct _jpatcher* p, t_pt* out);
/* Entries of the new-objects log; 0 for null or without a log. */
KIV_EXPORT t_atom_long jpatcher_getnewobjectssize(struct _jpatcher* p);

/* Class prototypes: the attributes' "default" (else "defaultname") values. */
KIV_EXPORT t_kiv_err class_buildprototype(kivclass* c);
KIV_EXPORT struct _dictionary* class_cloneprototype(kivclass* c);
/* Adds the keys the box dictionary lacks from the prototype of the class (the one the patcher
   bound to "#P" overrides, else the class's); existing keys are never replaced. 0. */
KIV_EXPORT t_kiv_err dictionary_copyunique_defaults(struct _dictionary* d, kivclass* c);
/* With its own defaults object (obex "defaults"), the patcher's prototype for the class, made
   by that object once and kept with "#P" naming the patcher; else null. */
KIV_EXPORT struct _dictionary* jpatcher_getoverriddenprototype(struct _jpatcher* p, kivclass* c);

KIV_END_C

#endif
