/* The colour popup (nobox class "colorpopup"): a small locked patcher of colour components
   shown under a colour well, which edits the well only through the well's messages and
   attributes. Also the palettes it offers, the "clickscreen" box, the dynamic-colour menu and
   the minimal component boxes the popup is built from. Main thread only. */
#ifndef KIV_JCOLORPOPUP_H
#define KIV_JCOLORPOPUP_H

#include "kiv/dictionary.h"
#include "kiv/jgraphics.h"
#include "kiv/jpopupmenu.h"
#include "kiv/jtypes.h"
#include "kiv/object.h"

KIV_BEGIN_C

/* Creation flags. */
enum {
    COLORPOPUP_LEGEND = 1,
    COLORPOPUP_GRADIENT = 8,
    COLORPOPUP_DYNAMIC = 16,
    COLORPOPUP_GRADIENT_BEFORE_DYNAMIC = 32
};

enum { COLORPOPUP_WIDTH = 204 };

/* Registers "colorpopup", "clickscreen" and the component boxes, and builds the palette list;
   idempotent. */
void colorpopup_initclass(void);
/* The popup that is open now, or null. */
object* colorpopup_current(void);
/* 247 + 39·legend + 26·gradient + 26·dynamic. */
long colorpopup_height(long flags);
/* The popup's rectangle under an owner (screen rectangle) inside the display's usable area. */
t_rect colorpopup_placement(t_rect owner, double offset, double height, t_rect area);
/* A colour from clipboard text: three or four numbers (each kept in 0..1, alpha 1 when three),
   else one hexadecimal number (an optional 0x, no #). 1 when read, else 0 and out untouched. */
long colorpopup_parsecolortext(const char* text, t_jrgba* out);

/* Palettes. The simple preferences dictionary ("userpalettes") comes through a hook; without
   one the user palettes start fresh and are not kept. */
typedef t_dictionary* (*t_colorpopup_simpleprefs)(void);
void colorpopup_setsimpleprefs(t_colorpopup_simpleprefs fn);
/* The open and save file panels for palette files: 0 with the chosen name and folder, non-zero
   when cancelled. Tests replace them. */
typedef short (*t_colorpopup_filepanel)(char* name, short* path, long save);
void colorpopup_setfilepanel(t_colorpopup_filepanel fn);

/* Builds the palette list (again, dropping an earlier one). */
void colorpopup_initpalettes(void);
/* Frees the palette list. */
void colorpopup_freepalettes(void);
long colorpopup_palettecount(void);
/* The palette at the index (owned by the list), or null. */
t_dictionary* colorpopup_getpalette(long index);
/* The display names of all palettes (a new array the caller frees). */
void colorpopup_getpalettenames(long* count, symbol*** names);
long colorpopup_getpaletteindex(void);
symbol* colorpopup_getpalettename(void);
/* Makes the palette at the index current (nothing outside the list). */
void colorpopup_selectpalette(long index);
/* A patcher file read as a palette (label, colors, count, filename, readonly), or null. */
t_dictionary* colorpopup_readpatcherpalette(const char* filename, short path);
/* The palette menu: names 1..n (current ticked), a separator, "Import..." n + 1 and, unless the
   current palette is read-only, "Export <name>..." n + 2. */
t_jpopupmenu* colorpopup_palettemenu(void);
/* Acts on a palette menu choice. */
void colorpopup_palettemenu_choose(object* popup, long item);
void colorpopup_setpalette(object* popup);
void colorpopup_nextpalette(object* popup);
void colorpopup_previouspalette(object* popup);
/* 0 when a palette was appended, else non-zero. */
long colorpopup_importpalette(void);
/* 0 when written; the write error (posted) otherwise; -1 when cancelled or not exportable. */
long colorpopup_exportpalette(void);
void colorpopup_storecolorinuserpalette(object* popup, long cell);
/* Replaces "userpalettes" of the simple preferences by a copy of the user palettes. */
void colorpopup_saveuserpalettes(void);

/* Dynamic-colour menu. */
KIV_EXPORT t_jpopupmenu* dynamiccolor_getmenu(object* context, symbol* current, long mask, long* ticked,
                                              long* found, long essential);
KIV_EXPORT void dynamiccolor_handlemenu(void* ignored, long chosen, symbol** label, long essential);
KIV_EXPORT t_jsurface* dynamiccolor_makecoloricon(const t_jrgba* color);

/* The "clickscreen" box and the component boxes ("sw2" .. "sw5", and stand-ins for "comment",
   "panel", "tab" and "slider") that the popup is made of, where no other class of that name
   exists. */
void clickscreen_initclass(void);
void colorpopup_components_initclass(void);
/* The class the popup makes for a box name: the registered class of that name, else the
   popup's own stand-in for "comment", "panel", "tab" and "slider". */
const char* colorpopup_componentclass(const char* name);

KIV_END_C

#endif
