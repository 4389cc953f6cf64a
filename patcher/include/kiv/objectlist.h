/* Object lists: the selection an inspector edits at once (boxes, their objects, cords or
   patchers), with the operations that compare selections, find their common attributes and
   set attributes on every member. Members are neither owned nor retained. */
#ifndef KIV_OBJECTLIST_H
#define KIV_OBJECTLIST_H

#include "kiv/export.h"
#include "kiv/object.h"

KIV_BEGIN_C

typedef struct _objectlist {
    struct object ob;
    t_atom_long count;
    object** members;            /* null when count is 0 */
} t_objectlist;

/* With objects the pointers are copied; without, the caller fills the array. */
KIV_EXPORT t_objectlist* objectlist_new(t_atom_long count, object** objects);
/* Each member is the atom's object, or with the flag its integer taken as a pointer. */
KIV_EXPORT t_objectlist* objectlist_new_fromatoms(t_atom_long count, atom* av, t_atom_long flag);
/* The object of each box, in order. */
KIV_EXPORT t_objectlist* objectlist_fromboxobjectlist(t_objectlist* boxes);
/* Object atoms, allocated as atom_alloc_array does when the block is missing or too small. */
KIV_EXPORT t_kiv_err objectlist_toatoms(t_objectlist* x, long* count, atom** av);
/* Frees the array; the count becomes 0. */
KIV_EXPORT void objectlist_free(t_objectlist* x);

KIV_EXPORT t_atom_long objectlist_count(t_objectlist* x);
KIV_EXPORT object* objectlist_getfirst(t_objectlist* x);
/* Same count and the same pointers in the same order. */
KIV_EXPORT t_atom_long objectlist_same(t_objectlist* a, t_objectlist* b);
KIV_EXPORT t_atom_long objectlist_atom_sameobjects(t_objectlist* x, t_atom_long count, atom* av);
KIV_EXPORT t_atom_long objectlist_contains(t_objectlist* x, object* o);
/* Same count and every object a member, in any order. A null list matches only count 0. */
KIV_EXPORT t_atom_long objectlist_matchlist(t_objectlist* x, t_atom_long count, object** objects);
KIV_EXPORT t_atom_long objectlist_sameclass(t_objectlist* x);
KIV_EXPORT symbol* objectlist_classname(t_objectlist* x);
KIV_EXPORT t_atom_long objectlist_allhasstyle(t_objectlist* x);
KIV_EXPORT t_atom_long objectlist_anyhasstyle(t_objectlist* x);
/* Attribute names every member has and can inspect (unique ones dropped for several
   members); *names is a new block (sysmem_freeptr). */
KIV_EXPORT t_kiv_err objectlist_getcommonboxattributes(t_objectlist* x, t_atom_long* count, symbol*** names);
/* The first member's inspectable attributes when all members share a class other than a
   patcher's; else none. */
KIV_EXPORT t_kiv_err objectlist_getcommonobjattributes(t_objectlist* x, t_atom_long* count, symbol*** names);

KIV_EXPORT void objectlist_attach(t_objectlist* x, object* client);
KIV_EXPORT void objectlist_detach(t_objectlist* x, object* client);
KIV_EXPORT void objectlist_notify(t_objectlist* x, symbol* message, void* data);
KIV_EXPORT void objectlist_redraw(t_objectlist* x);
KIV_EXPORT void objectlist_attr_setvalueof(t_objectlist* x, symbol* attr, t_atom_long ac, atom* av);
/* One undoable step through the patcher controller. */
KIV_EXPORT t_kiv_err objectlist_setattr(t_objectlist* x, symbol* attr, object* controller, t_atom_long ac, atom* av);
KIV_EXPORT void objectlist_setinherited(t_objectlist* x, symbol* attr, object* controller, t_atom_long value);
/* A new instance attribute on every member; the first member's attribute. */
KIV_EXPORT void* objectlist_addattr(t_objectlist* x, symbol* name, symbol* type, long flags, long ac, atom* av);
KIV_EXPORT void objectlist_deleteattr(t_objectlist* x, symbol* name);
/* Removes the last occurrence of the object. */
KIV_EXPORT void objectlist_remove(t_objectlist* x, object* o);

/* What the styles, the patcher controller and the views provide; an empty entry has the
   stated fallback. */
typedef struct _objectlist_hooks {
    t_atom_long (*hasstyle)(object* o);                     /* none: 0 */
    symbol* (*attrname_forstylemap)(object* o, symbol* name);  /* none: the name */
    /* none: each object's attribute is set directly */
    t_kiv_err (*controller_setattr)(object* controller, t_atom_long count, atom* objects, symbol* attr,
                                    t_atom_long inherit, t_atom_long ac, atom* av);
    t_kiv_err (*controller_dictionary_setattr)(object* controller, symbol* attr, object* dictionary,
                                               t_atom_long count, atom* objects);
    t_kiv_err (*controller_setpatcherattr)(object* controller, symbol* attr, t_atom_long ac, atom* av);
    void (*patcher_redraw)(object* p);                      /* none: nothing drawn */
    void (*line_changed)(object* line);
    void (*box_redraw)(object* box);
} t_objectlist_hooks;

const t_objectlist_hooks* objectlist_hooks(void);
t_objectlist_hooks objectlist_sethooks(const t_objectlist_hooks* hooks);

KIV_END_C

#endif
