/* The text field (class "textfield" in "nobox"): the text of a text-bearing box, measured with
   the box's font, and the box sized to fit it. */
#ifndef KIV_JTEXTFIELD_H
#define KIV_JTEXTFIELD_H

#include "kiv/jbox.h"

KIV_BEGIN_C

/* Registers the class and gives the box layer its text layout; 0, or -1. */
KIV_EXPORT t_kiv_err textfield_initclass(void);
/* A field owned by the box; with a dictionary, its "text" is the first text. Null on failure. */
KIV_EXPORT object* textfield_create(object* owner, struct _dictionary* d);

/* -1 for a null field or text; 0 otherwise. The same text changes nothing. */
KIV_EXPORT t_kiv_err textfield_settext(object* tf, const char* text);
/* The text; the measurement cache is dropped, as the caller may write through it. */
KIV_EXPORT char* textfield_getptr(object* tf);
/* Lays the text out: width and height in (raised to the em box) and out, with the margins. */
KIV_EXPORT t_kiv_err textfield_getlayoutinfo(object* tf, t_atom_long wrap, double* width, double* height,
                                             t_atom_long* lines, double* minwidth, double* minheight);
/* Sizes the owner's rectangle of the kind ("patching_rect" or "presentation_rect") to the text,
   its width kept between the two. */
KIV_EXPORT void textfield_sizeboxtofittext(object* tf, symbol* kind, double minwidth, double maxwidth);

/* Preference "autofixwidth": an edited box whose field allows it grows to the visible canvas. */
KIV_EXPORT void textfield_set_autofixwidth_preference(t_atom_long on);
KIV_EXPORT t_atom_long textfield_get_autofixwidth_preference(void);

KIV_END_C

#endif
