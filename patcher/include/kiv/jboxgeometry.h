/* Box geometry: the one path every rectangle change takes, its size rules, text-driven sizing,
   font changes, drawing parameters, hit tests and redraw requests. Rectangle kinds are the
   symbols "patching_rect" and "presentation_rect"; any other symbol does nothing. */
#ifndef KIV_JBOXGEOMETRY_H
#define KIV_JBOXGEOMETRY_H

#include "kiv/export.h"
#include "kiv/jbox.h"
#include "kiv/jtypes.h"

KIV_BEGIN_C

/* What the box view reads to draw a box. */
typedef struct _jboxdrawparams {
    float d_inletheight;
    float d_inletvoffset;
    float d_outletheight;
    float d_outletvoffset;
    float d_spare;
    float d_cornersize;
    float d_borderthickness;
    t_jrgba d_bordercolor;
    t_jrgba d_boxfillcolor;
} t_jboxdrawparams;

/* Text layout, answered by the text field of the user-interface layer. Without it a box has
   no layout: text sizing leaves rectangles as they are. */
typedef struct _jbox_textlayout {
    /* Lays the text out at *width by *height and reports the laid-out size, the line count,
       the narrowest width that keeps the longest unbreakable run whole, and the height the text
       needs. 0, or -1 when there is no layout. */
    t_kiv_err (*getlayoutinfo)(object* textfield, t_atom_long mode, double* width, double* height,
                               t_atom_long* lines, double* minwidth, double* neededheight);
    /* Resizes the box to its text between the two widths. */
    void (*sizeboxtofittext)(object* textfield, symbol* kind, double minwidth, double maxwidth);
    /* Replaces the text field's text. */
    void (*settext)(object* textfield, const char* text);
    /* The font's height-to-character-height ratio at the size (0: none known). */
    double (*heighttocharheightratio)(symbol* fontname, double size);
} t_jbox_textlayout;

/* The installed layout (never null); replacing returns the previous one (null: none). */
KIV_EXPORT const t_jbox_textlayout* jbox_textlayout(void);
KIV_EXPORT t_jbox_textlayout jbox_settextlayout(const t_jbox_textlayout* layout);

KIV_EXPORT void jbox_setrect(t_jbox* b, symbol* kind, double x, double y, double width, double height);
/* The output stays untouched for an unknown kind. */
KIV_EXPORT void jbox_getrect(t_jbox* b, symbol* kind, t_rect* out);
/* 1 to 4 atoms replace x, y, width, height in that order; the rest keep their value. 0 or -1. */
KIV_EXPORT t_kiv_err jbox_setrect_fromatoms(t_jbox* b, symbol* kind, t_atom_long argc, atom* argv);
KIV_EXPORT void jbox_checksize(t_jbox* b, symbol* kind, t_rect* r);
KIV_EXPORT void jbox_validaterects(t_jbox* b);
KIV_EXPORT t_atom_long jbox_intersectspt(t_jbox* b, symbol* kind, t_pt pt);
KIV_EXPORT t_atom_long jbox_hiddenforview(t_jbox* b, object* view);
KIV_EXPORT void jbox_getdrawparams(t_jbox* b, object* view, t_jboxdrawparams* params);

/* Redraw requests: level 2 the whole box, 1 its contents. */
KIV_EXPORT void jbox_redraw(t_jbox* b);
KIV_EXPORT void jbox_redrawcontents(t_jbox* b);
KIV_EXPORT void jbox_redrawpeers(t_jbox* b);

/* Fonts. */
KIV_EXPORT void jbox_setfontsize(t_jbox* b, double size);
KIV_EXPORT void jbox_fontchanged(t_jbox* b, symbol* attrname);
KIV_EXPORT void jbox_prepareforfontchanges(t_jbox* b);
KIV_EXPORT void jbox_updatesizeafterfontchanges(t_jbox* b);

/* Text into the text field. */
KIV_EXPORT void jbox_settext(t_jbox* b, const char* text);
KIV_EXPORT void jbox_updatetextfield(t_jbox* b);
KIV_EXPORT void jbox_updatetextfield_lockmutex(t_jbox* b, void* mutex);
KIV_EXPORT void jbox_updatetextfield_safe(t_jbox* b, t_atom_long lock);
KIV_EXPORT void jbox_settextjustification(t_jbox* b, t_atom_long justification);

/* Sizing by text. */
KIV_EXPORT void jbox_reline(t_jbox* b, symbol* kind, t_atom_long lines);
KIV_EXPORT void jbox_bfixwidth(t_jbox* b, symbol* s, t_atom_long argc, atom* argv);
KIV_EXPORT void jbox_fontfixwidth(t_jbox* b, symbol* kind, t_atom_long lines, double ratio);
/* Sizing of boxes made while their patcher shows no view: the dictionary's "fixwidth",
   "linecount" and "presentation_linecount" wait in the box; before the patcher first shows,
   each waiting box whose text the box would cut is sized by them and by the size rules, and
   a box whose text shows whole keeps its size. */
KIV_EXPORT void jbox_deferred_textinfo(t_jbox* b, struct _dictionary* d);
KIV_EXPORT void jpatcher_update_box_before_vis(t_jbox* b);
KIV_EXPORT void jpatcher_update_boxes_before_vis(struct _jpatcher* p);
/* 0 and the line count and laid-out width / rectangle width; -1 without a layout. */
KIV_EXPORT t_kiv_err jbox_measuretext(t_jbox* b, symbol* kind, t_atom_long* lines, double* ratio);
KIV_EXPORT void jbox_setrect_scalefontsize(t_jbox* b, symbol* kind, t_rect* r);

KIV_END_C

#endif
