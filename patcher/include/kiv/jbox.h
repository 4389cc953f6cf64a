/* Boxes: what stands in a patcher. A box class allots its record with t_jbox first; the box
   either is its own object or carries a separate one (an object box). */
#ifndef KIV_JBOX_H
#define KIV_JBOX_H

#include "kiv/export.h"
#include "kiv/jtypes.h"
#include "kiv/object.h"

KIV_BEGIN_C

struct _dictionary;
struct _jpatcher;

/* Construction flags, passed alike to jbox_initclass and jbox_new. */
enum {
    JBOX_DRAWFIRSTIN = 0x1,
    JBOX_NODRAWBOX = 0x2,
    JBOX_DRAWINLAST = 0x4,
    JBOX_NOGROW = 0x10,
    JBOX_GROWY = 0x20,
    JBOX_GROWBOTH = 0x40,
    JBOX_IGNORELOCKCLICK = 0x80,
    JBOX_HILITE = 0x100,
    JBOX_BACKGROUND = 0x200,
    JBOX_TEXTFIELD = 0x800,
    JBOX_MOUSEDRAGDELTA = 0x1000,
    JBOX_COLOR = 0x2000,
    JBOX_BINBUF = 0x4000,
    JBOX_DRAWIOLOCKED = 0x8000,
    JBOX_DRAWBACKGROUND = 0x10000,
    JBOX_NOINSPECTFIRSTIN = 0x20000,
    JBOX_FONTATTR = 0x40000,
    JBOX_FIXWIDTH = 0x80000,
    JBOX_TEXTJUSTIFICATIONATTR = 0x200000,
    JBOX_BOXVIEW = 0x400000,
    JBOX_MULTITOUCH = 0x4000000
};

/* State bits. */
enum { JBOX_STATE_READY = 1, JBOX_STATE_DEFERSIZE = 2, JBOX_STATE_REVALIDATING = 4 };

typedef struct _jbox {
    struct object b_ob;
    void* obex;
    struct object* b_patcher;
    t_rect b_patching_rect;
    t_rect b_presentation_rect;
    symbol* b_name;              /* scripting name */
    symbol* b_id;
    struct object* b_firstin;    /* the object that receives inlet 0 */
    struct object* b_textfield;
    symbol* b_fontname;
    double b_fontsize;
    char* b_hint;
    t_jrgba b_color;
    t_atom_long b_reserved;
    void* b_binbuf;
    t_atom_ulong b_temp;
    char b_redrawlevel;
    char b_hidden;
    char b_hilitable;
    char b_background;
    char b_ignoreclick;
    char b_bogus;
    char b_drawfirstin;
    char b_outline;
    char b_growy;
    char b_growboth;
    char b_nogrow;
    char b_drawinlast;
    char b_paintoverchildren;
    char b_mousedragdelta;
    char b_presentation;
    char b_drawiolocked;
    char b_draghover;
    char b_drawbackground;
    char b_fontface;
    char* b_annotation;
    char b_opaque;
    char b_useimagebuffer;
    char b_noinspectfirstin;
    char b_editactive;
    symbol* b_prototypename;
    char b_newobj;
    char b_state;
    char b_textjustification;
    struct object* b_dropdata;
} t_jbox;

/* Adds the attributes and methods every box class has; call before registering the class. */
KIV_EXPORT t_kiv_err jbox_initclass(kivclass* c, t_atom_ulong flags);
/* Initialises a freshly allotted box: (patcher, box dictionary), or (box dictionary) for a
   class that constructs from a dictionary (the patcher under "#P"). 0. */
KIV_EXPORT t_kiv_err jbox_new(t_jbox* b, t_atom_ulong flags, t_atom_long argc, atom* argv);
KIV_EXPORT void jbox_ready(t_jbox* b);
KIV_EXPORT void jbox_free(t_jbox* b);

KIV_EXPORT struct object* jbox_getobject(t_jbox* b);
KIV_EXPORT symbol* jbox_getclassname(t_jbox* b);
KIV_EXPORT char jbox_get_bogus(t_jbox* b);

/* Ports. Inlet 0 is the object itself when drawfirstin is set; proxy k is then inlet k+1. */
KIV_EXPORT void jbox_setinlet(t_jbox* b, struct object* o);
KIV_EXPORT void jbox_iosetup(t_jbox* b, struct object* o);
KIV_EXPORT void jbox_io(t_jbox* b);
KIV_EXPORT void* jbox_getinlet(t_jbox* b, t_atom_long n);
KIV_EXPORT void* jbox_getoutlet(t_jbox* b, t_atom_long n);
KIV_EXPORT t_atom_long jbox_numinlets(t_jbox* b);
KIV_EXPORT t_atom_long jbox_numoutlets(t_jbox* b);
/* 1-based position in the proxy-inlet / outlet list; 0 when absent. */
KIV_EXPORT t_atom_long jbox_getinletindex(t_jbox* b, void* inlet);
KIV_EXPORT t_atom_long jbox_getoutletindex(t_jbox* b, void* outlet);
/* Adds a pass-through port of the box's object (an inlet feeding an inlet box's outlet, or an
   outlet fed by an outlet box's inlet) to the box: the object's pass-throughs are put in the
   order of the x of their boxes, and the box's ports and cords renumbered. A port the object
   does not hold is left alone. */
KIV_EXPORT void jbox_inlet(t_jbox* b, void* inlet);
KIV_EXPORT void jbox_outlet(t_jbox* b, void* outlet);
KIV_EXPORT t_atom_long jbox_io_isconnected(t_jbox* b, t_atom_long n, t_atom_long isoutlet);
/* Where port n is drawn, relative to the box's corner; the view is not used. 0 or -1. */
KIV_EXPORT t_kiv_err jbox_ioplacement(t_jbox* b, struct object* view, t_atom_long n, t_rect* out,
                                      double* extra, t_atom_long isoutlet);
KIV_EXPORT void jbox_dynlet_begin(t_jbox* b);
KIV_EXPORT void jbox_dynlet_end(t_jbox* b);
KIV_EXPORT void jbox_dynlet_update(t_jbox* b);

/* Writes the box entry into the dictionary. */
KIV_EXPORT void jbox_appendtodictionary(t_jbox* b, struct _dictionary* d);

/* Non-zero when the object's class carries the box attributes. */
KIV_EXPORT t_atom_long jbox_isbox(void* x);

KIV_END_C

#endif
