/* The drag object: one shared "jdrag" instance that describes the program's current drag (its
   items, the drop actions receivers offer, the drop position), its payload text, the drag
   items made from text (colours, URLs and object names), and the running of a drop. */
#ifndef KIV_JDRAG_H
#define KIV_JDRAG_H

#include "kiv/jtypes.h"
#include "kiv/object.h"

KIV_BEGIN_C

typedef struct _jdrag t_jdrag;
struct _dictionary;

/* Registers "jdrag" ("nobox") with "setglobalcoords", "matchdragrole", "getobject" and the
   attribute "forcemenu", and makes the classes "dropaction" and "dragitem". Once. */
KIV_EXPORT void jdrag_initclass(void);

/* The one drag object (made on first use), emptied of items and actions. */
KIV_EXPORT t_jdrag* jdrag_new(void);
/* Appends an item for the object; the source keeps the object. */
KIV_EXPORT void jdrag_addsource(t_jdrag* x, object* o, void* data);
/* The drag's address as text, in a buffer of 256 bytes that the next call overwrites. */
KIV_EXPORT const char* jdrag_tostring(t_jdrag* x);
/* The drag the text names, or null for any text but the address of the drag object. */
KIV_EXPORT t_jdrag* jdrag_fromstring(const char* text);

KIV_EXPORT t_atom_long jdrag_itemcount(t_jdrag* x);
/* The object of the item (0-based), or null. */
KIV_EXPORT object* jdrag_getobject(t_jdrag* x, t_atom_long index);
/* The item's "getname" answer in a buffer of 2,048 bytes that the next call overwrites; with
   quote, quotes and backslashes escaped (and, with wrap, the text in double quotes); "" when
   there is no such item or name. */
KIV_EXPORT const char* jdrag_getitemstring(t_jdrag* x, t_atom_long index, long quote, long wrap);
/* The item's name without its folder and without a patcher file suffix. */
KIV_EXPORT symbol* jdrag_getitemsymbol(t_jdrag* x, t_atom_long index);
/* One symbol atom per item with its name; the caller frees *atoms with sysmem_freeptr. */
KIV_EXPORT void jdrag_attribute_getnames(t_jdrag* x, t_atom_long* count, atom** atoms);
/* Mode bit 0 clear: 1 when every item with an object has the "dragrole"; set: 1 when any has. */
KIV_EXPORT t_atom_long jdrag_matchdragrole(t_jdrag* x, symbol* role, t_atom_long mode);

/* Drop actions. A "%s" in a description stands for the first item's name. */
KIV_EXPORT void jdrag_add(t_jdrag* x, object* receiver, symbol* message, const char* description, void* arg);
/* As jdrag_add; the message is sent once per item. */
KIV_EXPORT void jdrag_add_iterated(t_jdrag* x, object* receiver, symbol* message, const char* description,
                                   void* arg);
/* "drag_newobj_message" for the object, then "drag_jbox_connect" when it sits in a box of an
   unlocked patcher. */
KIV_EXPORT void jdrag_object_add(t_jdrag* x, object* o, symbol* message);
/* "drag_jbox_message" for the box, then "drag_jbox_connect" when its patcher is unlocked. */
KIV_EXPORT void jdrag_box_add(t_jdrag* x, object* box, symbol* message);
KIV_EXPORT void jdrag_clearactions(t_jdrag* x);
KIV_EXPORT t_atom_long jdrag_actioncount(t_jdrag* x);

/* Runs the drop at (x, y) in the view's coordinates: the first action, or the one chosen from
   a menu when Option is held (or "forcemenu" is on) and several are offered. The symbol and
   the reserved word are not used. */
KIV_EXPORT void jdrag_process_drop(t_jdrag* x, object* receiver, object* view, symbol* s, void* reserved,
                                   double px, double py);
KIV_EXPORT void jdrag_getlocation(t_jdrag* x, object* view, double* px, double* py);
/* The next box made from the drop is placed above this box. */
KIV_EXPORT void jdrag_setboxlocation(t_jdrag* x, object* box);
/* Boxes made at the drop location, each further item 25 units right and down; null when the
   patcher made none. */
KIV_EXPORT object* jdrag_createobject(t_jdrag* x, object* view, struct _dictionary* d, t_atom_long index);
KIV_EXPORT object* jdrag_createnewobj(t_jdrag* x, object* view, symbol* classname, const char* argtext,
                                      t_atom_long index);
KIV_EXPORT object* jdrag_createmessage(t_jdrag* x, object* view, symbol* selector, t_atom_long argc, atom* argv,
                                       t_atom_long index);

/* Payload of a drag of one colour (a drag of the same colour is reused, only relabelled). */
KIV_EXPORT const char* jdrag_color_tostring(symbol* label, char dynamic_mode, symbol* dynamic_name,
                                            char dynamic_on, double red, double green, double blue,
                                            double alpha);
/* Payload of a drag of the text: role "object" for "object:NAME", else "url". */
KIV_EXPORT const char* jdrag_url_tostring(const char* text);

/* Reads a colour attribute (missing components as 0); the read error, the colour untouched. */
KIV_EXPORT t_kiv_err object_attr_getjrgba(void* o, symbol* name, t_jrgba* color);

KIV_END_C

#ifdef __cplusplus
namespace juce {
class Colour;
}
/* Each component clamped to 0..1, times 255, rounded to nearest. */
juce::Colour juce_color_from_jrgba(const t_jrgba* color);
#endif

#endif
