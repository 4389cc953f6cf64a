/* The object box (class "newobj" in "box"): a box whose text names the object it holds. */
#ifndef KIV_JNEWOBJ_H
#define KIV_JNEWOBJ_H

#include "kiv/jbox.h"
#include "kiv/jgraphics.h"

KIV_BEGIN_C

struct _dictionary;

/* Constructor of the class: the box dictionary (the patcher under "#P"). An object box, or the
   box that replaces it when its first word names a box class of the patcher's namespace. */
KIV_EXPORT void* jnewobj_new(symbol* s, t_atom_long argc, atom* argv);

/* Paints an object box's background and margin bands into the rectangle of the context. */
KIV_EXPORT void jnewobj_paintinto(t_jbox* b, t_jgraphics* g, const t_rect* rect);

/* Typing the class name then stores the substitution's text in place of the typed text; an
   empty text is not stored. The first atom is the class name. */
KIV_EXPORT void jnewobj_substitute_set(symbol* s, t_atom_long argc, atom* argv);

/* Registers the editing layer's classes ("newobj", "inlet" and "outlet" in "box"). 0, or -1
   when a class could not be made. */
KIV_EXPORT t_kiv_err kiv_editor_init(void);

KIV_END_C

#endif
