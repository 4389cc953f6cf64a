/* The accessor interface of patchers, boxes, cords, patcher views and text fields: each
   function reads or writes one attribute of the object and converts its atoms. Getters of a
   structure return 0, or -1 when the out pointer is null or the attribute gives the wrong
   number of values. Functions marked KIV_EXPORT are part of the plug-in interface. */
#ifndef KIV_JACCESS_H
#define KIV_JACCESS_H

#include "kiv/export.h"
#include "kiv/jtypes.h"
#include "kiv/object.h"

/* The declarations keep to plain C: block comments, (void) for an empty parameter list, pointers
   instead of references and no overloads. Keep new ones to the same style and above KIV_END_C. */
KIV_BEGIN_C

/* Patchers */
KIV_EXPORT t_atom_long jpatcher_is_patcher(object* p);
KIV_EXPORT object* jpatcher_get_box(object* p);
/* Without KIV_EXPORT this is for the program's own code; plug-ins have jpatcher_get_box. */
object* jpatcher_get_box_loadsafe(object* p);
KIV_EXPORT char jpatcher_get_noedit(object* p);
object* jpatcher_get_collective(object* p);
KIV_EXPORT t_atom_long jpatcher_get_count(object* p);
char jpatcher_get_locked(object* p);
/* The flag narrows to char before the call, so on an 8-bit char an int of 256 arrives as 0. Pass 0
   or 1, not a masked wider value. */
KIV_EXPORT t_kiv_err jpatcher_set_locked(object* p, char c);
KIV_EXPORT char jpatcher_get_presentation(object* p);
t_kiv_err jpatcher_set_presentation(object* p, char c);
/* Start of a forward walk over the boxes, continued with jbox_get_nextobject. */
KIV_EXPORT object* jpatcher_get_firstobject(object* p);
/* Start of the backward walk, continued with jbox_get_prevobject. */
KIV_EXPORT object* jpatcher_get_lastobject(object* p);
/* Start of the walk over the cords, continued with jpatchline_get_nextline. Cords have no backward
   step here. */
KIV_EXPORT object* jpatcher_get_firstline(object* p);
/* A patcher can have several views; patcherview_get_nextview leads on from this one. */
KIV_EXPORT object* jpatcher_get_firstview(object* p);
KIV_EXPORT symbol* jpatcher_get_title(object* p);
KIV_EXPORT t_kiv_err jpatcher_set_title(object* p, symbol* ps);
/* The name, file path and file name can only be read through this interface, while the title above
   also has a setter. */
KIV_EXPORT symbol* jpatcher_get_name(object* p);
KIV_EXPORT symbol* jpatcher_get_filepath(object* p);
KIV_EXPORT symbol* jpatcher_get_filename(object* p);
KIV_EXPORT char jpatcher_get_dirty(object* p);
KIV_EXPORT t_kiv_err jpatcher_set_dirty(object* p, char c);
KIV_EXPORT char jpatcher_get_bglocked(object* p);
/* Check the result before using the colour: -1 means that c was null or that the attribute did not
   give the right number of values. */
t_kiv_err jpatcher_get_locked_bgcolor(object* p, t_jrgba* c);
KIV_EXPORT t_kiv_err jpatcher_get_bgcolor(object* p, t_jrgba* c);
t_kiv_err jpatcher_get_editing_bgcolor(object* p, t_jrgba* c);
/* The colour goes in by pointer, as it does for the box, cord and text field colours. The locked
   and editing background colours have no setter of their own here. */
KIV_EXPORT t_kiv_err jpatcher_set_bgcolor(object* p, t_jrgba* c);
/* Either out pointer may be null. */
KIV_EXPORT t_kiv_err jpatcher_get_gridsize(object* p, double* gridsizex, double* gridsizey);
/* Both sizes are passed by value, so neither can be left out. To change only the horizontal one,
   first read the other with jpatcher_get_gridsize(p, 0, &y) and pass it back. */
KIV_EXPORT t_kiv_err jpatcher_set_gridsize(object* p, double gridsizex, double gridsizey);
KIV_EXPORT object* jpatcher_get_controller(object* p);
KIV_EXPORT symbol* jpatcher_get_kivclass(object* p);
KIV_EXPORT symbol* jpatcher_get_parentclass(object* p);
KIV_EXPORT t_kiv_err jpatcher_get_rect(object* p, t_rect* pr);
KIV_EXPORT t_kiv_err jpatcher_set_rect(object* p, t_rect* pr);
/* The default rectangle is a separate attribute from the one jpatcher_get_rect reads, and its
   accessors are not open to plug-ins. */
t_kiv_err jpatcher_get_defrect(object* p, t_rect* pr);
t_kiv_err jpatcher_set_defrect(object* p, t_rect* pr);
symbol* jpatcher_get_default_fontname(object* p);
/* A float, while the box font size is a double: a default of 12.1 widens to about 12.10000038, so
   comparing it with a box's 12.1 for equality fails. Sizes such as 12.5 are exact in both. */
float jpatcher_get_default_fontsize(object* p);
t_atom_long jpatcher_get_default_fontface(object* p);
char jpatcher_get_imprint(object* p);
KIV_EXPORT t_atom_long jpatcher_get_fileversion(object* p);
/* The file version this program writes: 1. */
KIV_EXPORT t_atom_long jpatcher_get_currentfileversion(void);
char jpatcher_get_outletsdisabled(object* p);
/* Returns nothing, unlike most setters here, so a caller that must know the outcome has to read
   the value back. */
void jpatcher_set_outletsdisabled(object* p, char c);

/* Boxes */
/* The presentation rectangle when the view shows the presentation, else (and for a null
   view) the patching rectangle. */
KIV_EXPORT t_kiv_err jbox_get_rect_for_view(object* box, object* patcherview, t_rect* rect);
/* Here the caller names the rectangle by symbol, where jbox_get_rect_for_view chooses it from the
   state of a view. */
KIV_EXPORT t_kiv_err jbox_get_rect_for_sym(object* box, symbol* which, t_rect* pr);
KIV_EXPORT t_kiv_err jbox_set_rect_for_view(object* box, object* patcherview, t_rect* rect);
KIV_EXPORT t_kiv_err jbox_set_rect_for_sym(object* box, symbol* which, t_rect* pr);
/* Presentation first, then patching; a failure of the first is returned at once. */
KIV_EXPORT t_kiv_err jbox_set_rect(object* box, t_rect* pr);
KIV_EXPORT t_kiv_err jbox_get_patching_rect(object* box, t_rect* pr);
/* jbox_set_rect writes this rectangle second, so when the presentation write fails, the patching
   rectangle keeps its old value. */
KIV_EXPORT t_kiv_err jbox_set_patching_rect(object* box, t_rect* pr);
KIV_EXPORT t_kiv_err jbox_get_presentation_rect(object* box, t_rect* pr);
KIV_EXPORT t_kiv_err jbox_set_presentation_rect(object* box, t_rect* pr);
/* No getter matches this call, because a box has two positions: read the patching or the
   presentation one by name. */
KIV_EXPORT t_kiv_err jbox_set_position(object* box, t_pt* pos);
KIV_EXPORT t_kiv_err jbox_get_patching_position(object* box, t_pt* pos);
KIV_EXPORT t_kiv_err jbox_set_patching_position(object* box, t_pt* pos);
KIV_EXPORT t_kiv_err jbox_get_presentation_position(object* box, t_pt* pos);
KIV_EXPORT t_kiv_err jbox_set_presentation_position(object* box, t_pt* pos);
/* As with the position, the size is read back separately for patching and presentation. */
KIV_EXPORT t_kiv_err jbox_set_size(object* box, t_size* size);
KIV_EXPORT t_kiv_err jbox_get_patching_size(object* box, t_size* size);
KIV_EXPORT t_kiv_err jbox_set_patching_size(object* box, t_size* size);
KIV_EXPORT t_kiv_err jbox_get_presentation_size(object* box, t_size* size);
KIV_EXPORT t_kiv_err jbox_set_presentation_size(object* box, t_size* size);
KIV_EXPORT symbol* jbox_get_kivclass(object* b);
KIV_EXPORT object* jbox_get_object(object* b);
KIV_EXPORT object* jbox_get_patcher(object* b);
KIV_EXPORT char jbox_get_hidden(object* b);
KIV_EXPORT t_kiv_err jbox_set_hidden(object* b, char c);
KIV_EXPORT symbol* jbox_get_fontname(object* b);
KIV_EXPORT t_kiv_err jbox_set_fontname(object* b, symbol* ps);
KIV_EXPORT double jbox_get_fontsize(object* b);
KIV_EXPORT t_kiv_err jbox_set_fontsize(object* b, double d);
KIV_EXPORT t_kiv_err jbox_get_color(object* b, t_jrgba* prgba);
KIV_EXPORT t_kiv_err jbox_set_color(object* b, t_jrgba* prgba);
/* Use jbox_get_hintstring where plain text is wanted, since it turns a missing hint into "". */
symbol* jbox_get_hint(object* b);
/* Never null: "" when the box has no hint. */
const char* jbox_get_hintstring(object* bb);
/* No error code comes back; the same holds for jbox_set_annotation and jbox_set_prototypename. */
KIV_EXPORT void jbox_set_hintstring(object* bb, const char* s);
/* Withdrawn: post and answer 0 / refuse a non-zero value. */
KIV_EXPORT char jbox_get_hinttrack(object* b);
/* Writing back what jbox_get_hinttrack answers is not refused, since that is 0. */
KIV_EXPORT t_kiv_err jbox_set_hinttrack(object* b, char h);
/* The never-null promise is made for jbox_get_hintstring, not here, so test the pointer before
   reading it as a string. */
const char* jbox_get_annotation(object* bb);
void jbox_set_annotation(object* bb, const char* s);
/* The link is read from the box passed in. A loop that frees boxes must fetch the next one before
   it frees the current one. */
KIV_EXPORT object* jbox_get_nextobject(object* b);
KIV_EXPORT object* jbox_get_prevobject(object* b);
KIV_EXPORT symbol* jbox_get_varname(object* b);
KIV_EXPORT t_kiv_err jbox_set_varname(object* b, symbol* ps);
KIV_EXPORT symbol* jbox_get_id(object* b);
KIV_EXPORT char jbox_get_canhilite(object* b);
KIV_EXPORT char jbox_get_background(object* b);
KIV_EXPORT t_kiv_err jbox_set_background(object* b, char c);
KIV_EXPORT char jbox_get_ignoreclick(object* b);
KIV_EXPORT t_kiv_err jbox_set_ignoreclick(object* b, char c);
KIV_EXPORT char jbox_get_drawfirstin(object* b);
KIV_EXPORT char jbox_get_outline(object* b);
KIV_EXPORT t_kiv_err jbox_set_outline(object* b, char c);
KIV_EXPORT char jbox_get_growy(object* b);
KIV_EXPORT char jbox_get_growboth(object* b);
KIV_EXPORT char jbox_get_nogrow(object* b);
KIV_EXPORT char jbox_get_drawinlast(object* b);
KIV_EXPORT char jbox_get_mousedragdelta(object* b);
KIV_EXPORT t_kiv_err jbox_set_mousedragdelta(object* b, char c);
KIV_EXPORT object* jbox_get_textfield(object* b);
/* Tells about the box itself; whether a view is showing the presentation is asked with
   patcherview_get_presentation. */
char jbox_get_presentation(object* b);
t_atom_long jbox_get_understanding(object* b, symbol* msg);
object* jbox_get_autocompletion(object* b);
void jbox_set_prototypename(object* b, symbol* name);
object* jbox_get_dragtarget(object* b, char flag);

/* Cords and their watchpoints */
KIV_EXPORT t_kiv_err jpatchline_get_startpoint(object* l, double* x, double* y);
KIV_EXPORT t_kiv_err jpatchline_get_endpoint(object* l, double* x, double* y);
/* Gives only the number of midpoints; no function here returns their coordinates. */
KIV_EXPORT t_atom_long jpatchline_get_nummidpoints(object* l);
KIV_EXPORT char jpatchline_get_pending(object* l);
KIV_EXPORT char jpatchline_get_hidden(object* l);
KIV_EXPORT t_kiv_err jpatchline_set_hidden(object* l, char c);
KIV_EXPORT t_kiv_err jpatchline_get_color(object* l, t_jrgba* prgba);
KIV_EXPORT t_kiv_err jpatchline_set_color(object* l, t_jrgba* prgba);
/* Box 1 goes with the outlet number and box 2 with the inlet number, so the four getters together
   describe a connection. None of them has a setter here: a cord's ends cannot be moved through
   this interface. */
KIV_EXPORT object* jpatchline_get_box1(object* l);
KIV_EXPORT t_atom_long jpatchline_get_outletnum(object* l);
KIV_EXPORT object* jpatchline_get_box2(object* l);
KIV_EXPORT t_atom_long jpatchline_get_inletnum(object* l);
KIV_EXPORT double jpatchline_get_straightthresh(object* l);
KIV_EXPORT t_kiv_err jpatchline_set_straightthresh(object* l, double d);
KIV_EXPORT char jpatchline_get_straightstart(object* l);
KIV_EXPORT t_kiv_err jpatchline_set_straightstart(object* l, char c);
KIV_EXPORT char jpatchline_get_straightend(object* l);
KIV_EXPORT t_kiv_err jpatchline_set_straightend(object* l, char c);
/* Fetch the next cord before freeing this one, as the link is read from the cord passed in. */
KIV_EXPORT object* jpatchline_get_nextline(object* b);
/* The object returned is what the wiretap functions below take, not the cord itself. */
object* jpatchline_get_wiretap(object* l);
t_atom_long wiretap_get_id(object* w);
t_atom_long wiretap_get_flags(object* w);
/* n replaces the whole attribute. To change part of it, start from wiretap_get_flags. */
t_kiv_err wiretap_set_flags(object* w, t_atom_long n);

/* Patcher views */
KIV_EXPORT char patcherview_get_visible(object* pv);
KIV_EXPORT t_kiv_err patcherview_set_visible(object* pv, char c);
/* Read from the view, not from the patcher. This is the state jbox_get_rect_for_view depends on,
   so two views of one patcher may give different rectangles for the same box. */
KIV_EXPORT char patcherview_get_presentation(object* pv);
t_kiv_err patcherview_set_presentation(object* pv, char c);
KIV_EXPORT t_kiv_err patcherview_get_rect(object* pv, t_rect* pr);
KIV_EXPORT t_kiv_err patcherview_set_rect(object* pv, t_rect* pr);
/* Canvas coordinates are doubles and screen coordinates are integers, so a fraction cannot survive
   the conversion, and going to the screen and back need not return the starting point. No error is
   reported. */
KIV_EXPORT void patcherview_canvas_to_screen(object* pv, double x, double y, t_atom_long* sx, t_atom_long* sy);
KIV_EXPORT void patcherview_screen_to_canvas(object* pv, t_atom_long x, t_atom_long y, double* cx, double* cy);
/* Asks the view object; jpatcher_get_locked asks the patcher. */
KIV_EXPORT char patcherview_get_locked(object* pv);
KIV_EXPORT t_kiv_err patcherview_set_locked(object* pv, char c);
KIV_EXPORT double patcherview_get_zoomfactor(object* pv);
KIV_EXPORT t_kiv_err patcherview_set_zoomfactor(object* pv, double d);
KIV_EXPORT object* patcherview_get_nextview(object* pv);
KIV_EXPORT object* patcherview_get_patcher(object* pv);
KIV_EXPORT object* patcherview_get_topview(object* pv);

/* Text fields */
KIV_EXPORT object* textfield_get_owner(object* tf);
KIV_EXPORT t_kiv_err textfield_get_textcolor(object* tf, t_jrgba* prgba);
KIV_EXPORT t_kiv_err textfield_set_textcolor(object* tf, t_jrgba* prgba);
KIV_EXPORT t_kiv_err textfield_get_bgcolor(object* tf, t_jrgba* prgba);
KIV_EXPORT t_kiv_err textfield_set_bgcolor(object* tf, t_jrgba* prgba);
/* Any out pointer may be null. */
KIV_EXPORT t_kiv_err textfield_get_textmargins(object* tf, double* pleft, double* ptop, double* pright,
                                               double* pbottom);
/* The order is left, top, right, bottom, not a position and a size. All four are written together:
   to change only the top margin, read the other three with textfield_get_textmargins, passing null
   for ptop, and hand them back. */
KIV_EXPORT t_kiv_err textfield_set_textmargins(object* tf, double left, double top, double right, double bottom);
KIV_EXPORT char textfield_get_editonclick(object* tf);
KIV_EXPORT t_kiv_err textfield_set_editonclick(object* tf, char c);
KIV_EXPORT char textfield_get_selectallonedit(object* tf);
KIV_EXPORT t_kiv_err textfield_set_selectallonedit(object* tf, char c);
KIV_EXPORT char textfield_get_noactivate(object* tf);
KIV_EXPORT t_kiv_err textfield_set_noactivate(object* tf, char c);
KIV_EXPORT char textfield_get_readonly(object* tf);
KIV_EXPORT t_kiv_err textfield_set_readonly(object* tf, char c);
KIV_EXPORT char textfield_get_wordwrap(object* tf);
KIV_EXPORT t_kiv_err textfield_set_wordwrap(object* tf, char c);
KIV_EXPORT char textfield_get_useellipsis(object* tf);
KIV_EXPORT t_kiv_err textfield_set_useellipsis(object* tf, char c);
KIV_EXPORT char textfield_get_autoscroll(object* tf);
KIV_EXPORT t_kiv_err textfield_set_autoscroll(object* tf, char c);
KIV_EXPORT char textfield_get_wantsreturn(object* tf);
KIV_EXPORT t_kiv_err textfield_set_wantsreturn(object* tf, char c);
KIV_EXPORT char textfield_get_wantstab(object* tf);
KIV_EXPORT t_kiv_err textfield_set_wantstab(object* tf, char c);
KIV_EXPORT char textfield_get_underline(object* tf);
KIV_EXPORT t_kiv_err textfield_set_underline(object* tf, char c);
/* Carried in a char like the on/off settings around it, so a wider integer is cut down on the way
   in. */
KIV_EXPORT char textfield_get_justification(object* tf);
KIV_EXPORT t_kiv_err textfield_set_justification(object* tf, char c);
KIV_EXPORT char textfield_get_autofixwidth(object* tf);
KIV_EXPORT t_kiv_err textfield_set_autofixwidth(object* tf, char c);
KIV_EXPORT symbol* textfield_get_emptytext(object* tf);
/* The text is passed as a symbol, so a C string has to go through gensym first. */
KIV_EXPORT t_kiv_err textfield_set_emptytext(object* tf, symbol* s);

/* The data types now on the clipboard. */
object* jclipboard_datatypes(void);

/* Pairs with KIV_BEGIN_C and must stay inside the include guard, so that a second inclusion skips
   both. */
KIV_END_C

#endif
