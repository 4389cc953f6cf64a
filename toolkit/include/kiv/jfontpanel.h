/* The font panel: one "fontpanel" object follows the front window's font targets, shows a
   panel with their font and applies the user's choice to them; recent and favourite font
   names persist in the preferences folder. The program's own panel is the "jucefontpanel"
   window. */
#ifndef KIV_JFONTPANEL_H
#define KIV_JFONTPANEL_H

#include "kiv/jtypes.h"
#include "kiv/object.h"

KIV_BEGIN_C

struct _dictionary;

/* Mixed bits of the targets' font: their names, faces or sizes differ. */
enum {
    FONTPANEL_MIXED_NAME = 1,
    FONTPANEL_MIXED_FACE = 2,
    FONTPANEL_MIXED_SIZE = 4,
};

/* The singleton, made (with its class) on first use. */
object* fontpanel_getinstance(void);
/* Updates a visible panel from the singleton's targets. */
void fontpanel_refresh(void);
/* The recent fonts; with fixedonly, a copy without the proportional ones, owned by the panel
   object and replaced by the next such call. */
struct _dictionary* fontpanel_getrecent(long fixedonly);
struct _dictionary* fontpanel_getfavorites(void);
void fontpanel_addfavorite(symbol* name);
void fontpanel_addrecent(symbol* name);
/* The name when it is a fixed-width family, else the default fixed-width family. */
symbol* fontpanel_enforce_fixedwidth(symbol* name);
/* Writes both lists and frees the singleton; once, while the program quits. */
void fontpanel_shutdown(void);

/* Adds to the application object's class the attributes through which the panels talk:
   "activewindow" (the front window), "fontpanelfontname", "fontpanelfontsize",
   "fontpanelfontface" and "fontpanelfontcolor" (what the user picked). */
void fontpanel_appattributes_initclass(struct kivclass* c);

/* Makes a window class a font-panel client: its font attributes, "fonttarget" (the window
   itself) and the commands "showfontpanel" and "hidefontpanel". */
void fontpanel_clientwindow_initclass(struct kivclass* c);
void fontpanel_clientwindow_setfontinfo(object* window, symbol* name, long face, double size);
void fontpanel_clientwindow_getfontinfo(object* window, symbol** name, double* size, long* face);

/* The program's own panel window. */
void jucefontpanel_show(long flag);
long jucefontpanel_isvisible(void);
void jucefontpanel_setselection(const char* name, const t_jrgba* color, long fixedwidth, long mixed, double size);

/* The operating system's panel: there is none here, so it never shows. */
void cocoa_utils_fontpanel_show(long flag);
long cocoa_utils_fontpanel_isvisible(void);
void cocoa_utils_fontpanel_setselection(const char* name, const t_jrgba* color, long fixedwidth, long mixed,
                                        double size);

KIV_END_C

#endif
