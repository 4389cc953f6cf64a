/* Popup menus: context menus, pop-up choosers and drop-action menus. A menu carries its own
   look (font, colours, item height factor, side margin, minimum width). Every popup function
   runs the menu in a modal loop and answers the chosen item id, 0 when it was dismissed. */
#ifndef KIV_JPOPUPMENU_H
#define KIV_JPOPUPMENU_H

#include <stdint.h>

#include "kiv/jfont.h"
#include "kiv/jgraphics.h"
#include "kiv/jsvg.h"
#include "kiv/jtypes.h"
#include "kiv/object.h"

KIV_BEGIN_C

typedef struct _jpopupmenu t_jpopupmenu;
typedef struct _jmenu t_jmenu;

/* One 64-bit word: flags (bit 0: scale by the view's zoom factor) and the item to keep visible
   (and, for style-2 menus, to preselect); -1 for none. */
typedef struct _jpopupmenu_options {
    int32_t flags;
    int32_t itemid;
} t_jpopupmenu_options;

/* Called as an item becomes highlighted: (user data, text, id, enabled, ticked, separator). */
typedef void (*t_jpopupmenu_itemcallback)(void* data, const char* text, long id, long enabled, long ticked,
                                          long separator);

KIV_EXPORT t_jpopupmenu* jpopupmenu_create(void);
/* Null allowed; owned submenus go with the menu. */
KIV_EXPORT void jpopupmenu_destroy(t_jpopupmenu* menu);
KIV_EXPORT void jpopupmenu_clear(t_jpopupmenu* menu);
/* Style 1 (bold system font, menu colours) or 2 (flat look); size 0 is the style's default; a
   non-zero margin sets factor 1.4 and that side margin. Other styles only warn. */
KIV_EXPORT void jpopupmenu_setstandardstyle(t_jpopupmenu* menu, long style, long margin, double size);
/* A colour of alpha 0 leaves its role unchanged. */
KIV_EXPORT void jpopupmenu_setcolors(t_jpopupmenu* menu, t_jrgba text, t_jrgba bg, t_jrgba highlightedtext,
                                     t_jrgba highlightedbg);
void jpopupmenu_setheadercolor(t_jpopupmenu* menu, t_jrgba* color);
KIV_EXPORT void jpopupmenu_setfont(t_jpopupmenu* menu, t_jfont* font);
KIV_EXPORT void jpopupmenu_setfixedwidth(t_jpopupmenu* menu, long width);
/* Height of the style-1 font at the size (10.5 for 0), truncated. */
long jpopupmenu_standardstyle_fontheight(double size);
void jpopupmenu_setitemcallback(t_jpopupmenu_itemcallback fn, void* data);

KIV_EXPORT void jpopupmenu_additem(t_jpopupmenu* menu, long id, const char* text, t_jrgba* textcolor, long checked,
                                   long disabled, t_jsurface* icon);
/* Only the last character of the shortcut counts: it becomes Command plus that key. */
KIV_EXPORT void jpopupmenu_additemwithshortcut(t_jpopupmenu* menu, long id, const char* text, t_jrgba* textcolor,
                                               long checked, long disabled, t_jsurface* icon, t_jsvg* svg,
                                               const char* shortcut);
/* A copy of the submenu's items; the caller keeps the submenu. */
KIV_EXPORT void jpopupmenu_addsubmenu(t_jpopupmenu* menu, const char* title, t_jpopupmenu* submenu, long disabled);
/* As jpopupmenu_addsubmenu; the menu frees the submenu with itself. */
KIV_EXPORT void jpopupmenu_addsubmenu_owned(t_jpopupmenu* menu, const char* title, t_jpopupmenu* submenu,
                                            long disabled);
KIV_EXPORT void jpopupmenu_addseparator(t_jpopupmenu* menu);
KIV_EXPORT void jpopupmenu_addseperator(t_jpopupmenu* menu);
KIV_EXPORT void jpopupmenu_addheader(t_jpopupmenu* menu, const char* text);
/* The object answers "createitemcomponent" (menu, &component, &flag) and "gettitle" (&text). */
KIV_EXPORT void jpopupmenu_addownerdrawitem(t_jpopupmenu* menu, long id, object* owner);

KIV_EXPORT t_jpopupmenu_options jpopupmenu_default_options(void);
/* Item: the item that must be visible (none for 0 or less). Points and rectangles are in screen
   coordinates. */
KIV_EXPORT int jpopupmenu_popup(t_jpopupmenu* menu, long item, t_pt screen);
KIV_EXPORT int jpopupmenu_popup_belowrect(t_jpopupmenu* menu, long item, t_rect screen);
/* Above the rectangle: nothing is left to fit below its top. */
int jpopupmenu_popup_aboverect(t_jpopupmenu* menu, long item, t_rect screen);
/* Left of the point, vertically centred on it; larger items set factor 1.3 and margin 5. */
KIV_EXPORT int jpopupmenu_popup_leftofpt(t_jpopupmenu* menu, long item, long largeritems, t_pt screen);
/* The menu's vertical centre at the point. */
int jpopupmenu_popup_centered(t_jpopupmenu* menu, long item, t_pt screen);
/* Dismisses every open popup menu. */
KIV_EXPORT void jpopupmenu_closeall(void);

/* A menu of the menu object's items, ids their command ids; colours may be null. */
t_jpopupmenu* jpopupmenu_makefromjmenu_idbased(t_jmenu* jmenu, t_jrgba* textcolor, t_jrgba* headercolor);

KIV_END_C

#ifdef __cplusplus
namespace juce {
class PopupMenu;
}
/* The menu itself as a toolkit menu, and a copy of it. */
juce::PopupMenu* jpopupmenu_getjucemenu(t_jpopupmenu* menu);
juce::PopupMenu jpopupmenu_copyjucemenu(t_jpopupmenu* menu);
#endif

#endif
