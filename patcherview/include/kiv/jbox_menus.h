/* Editor methods every box class gets in the view layer: the locked context menu, the quick
   reference that makes a box feeding an inlet, and the drag methods for drops onto a box. */
#ifndef KIV_JBOX_MENUS_H
#define KIV_JBOX_MENUS_H

#include "kiv/jbox.h"
#include "kiv/jgraphics.h"

KIV_BEGIN_C

struct _jdrag;

/* Room for context-menu items. */
enum { JBOX_CONTEXTMENU_CAPACITY = 256 };

/* What the parameter layer adds to a box's context menu; each may be null. getitems fills up to
   capacity names (shortcuts may stay null, ticked flags 0/1) and returns their number. */
typedef struct _jbox_parameter_menu {
    long (*getitems)(object* obj, long capacity, symbol** names, symbol** shortcuts, char* ticked);
    void (*contextaction)(object* obj, long index);
    t_kiv_err (*color_get)(object* obj, symbol* name, t_jrgba* out);
} t_jbox_parameter_menu;
KIV_EXPORT t_jbox_parameter_menu jbox_set_parameter_menu(const t_jbox_parameter_menu* services);

/* Shows the box's context menu near the box; the number of items (0: nothing shown). */
KIV_EXPORT t_atom_long jbox_boxcontextmenu(t_jbox* b, object* view);
/* Makes a box above b that sends message to the inlet, connected to it, as one undoable step. */
KIV_EXPORT void jbox_quickref_makeobject(t_jbox* b, object* view, long inlet, symbol* message);

/* Adds "boxcontextmenu" to a box class. */
KIV_EXPORT void jbox_register_gui(kivclass* c);
/* Adds "droprole" and the drag methods to a box class. */
KIV_EXPORT void jbox_register_drag(kivclass* c);
/* Gives every box class, present and future, the methods above. */
KIV_EXPORT void jbox_register_menus(void);

KIV_EXPORT t_atom_long jbox_acceptsdrag(t_jbox* b, struct _jdrag* drag, object* view);
KIV_EXPORT void jbox_dragenter(t_jbox* b);
KIV_EXPORT void jbox_dragexit(t_jbox* b);
KIV_EXPORT void jbox_dragmove(t_jbox* b);
KIV_EXPORT void jbox_dragdrop(t_jbox* b, struct _jdrag* drag, object* view, object* source, long x, long y);
KIV_EXPORT void jbox_drag_attr_connectmessage(t_jbox* b, struct _jdrag* drag, long index, object* view,
                                              object* target);
KIV_EXPORT void jbox_drag_connectmessage(t_jbox* b, struct _jdrag* drag, long index, object* view);
KIV_EXPORT void jbox_drag_generic_connectmessage(t_jbox* b, struct _jdrag* drag, long index, object* view,
                                                 symbol* selector, long count, atom* atoms);
KIV_EXPORT void jbox_drag_applyprototype(t_jbox* b, struct _jdrag* drag, long index);
KIV_EXPORT void jbox_drag_jbox_message(t_jbox* b, struct _jdrag* drag, long index, object* view, symbol* selector);
KIV_EXPORT void jbox_drag_jbox_connect(t_jbox* b, struct _jdrag* drag, long index, object* view, symbol* selector);
KIV_EXPORT void jbox_drag_applycolor(t_jbox* b, struct _jdrag* drag, long index, object* view, symbol* attribute);

KIV_END_C

#endif
