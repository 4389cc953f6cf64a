// The colour popup's record and what its source files share.
#pragma once

#include <string>

#include "kiv/jcolorpopup.h"
#include "kiv/jrgba.h"
#include "kiv/symbol.h"

namespace kiv::controls::colour {

struct t_colorpopup {
    object ob;
    unsigned long serial; // tells this popup from a later one at the same address
    object* patcher; // owned
    object* view;
    object* owner;
    object* ownerview;
    double offset;
    long flags;

    // Components (boxes of the popup patcher); null when their class could not be made.
    object* field;
    object* preview;
    object* varlabel;
    object* hexlabel;
    object* strip;
    object* opacitylabel;
    object* slider;
    object* valuetext;
    object* grid;
    object* prevlabel;
    object* nextlabel;
    object* palettename;
    object* toggle;
    object* caption;
    object* attrname;
    object* modelabel;
    object* icon1;
    object* icon2;
    object* settingsicon;
    object* filleditor;
    object* angletext;
    object* blendtext;
    object* tab;
    object* dynlabel;
    object* dynpreview;
    // Click areas over labels.
    object* click_var;
    object* click_hex;
    object* click_prev;
    object* click_next;
    object* click_palette;
    object* click_mode;
    object* click_dyn;

    char legend;
    char gradient;
    char dynamicflag;
    char gradient_before_dynamic;
    char filltype; // 0 plain colour, 1 gradient
    char dynamic;  // the "Dynamic" tab is selected
    char element;  // 0 colour 1, 1 colour 2, 2 gradient settings
    t_jrgba color;
    t_jrgba color1;
    t_jrgba color2;
    symbol* dynamictabname;

    // Guards against feedback.
    char sending;
    char settings;
    char settingtab;
    char palettes_changed;
};

// Whether the popup that had this serial is still the open one (menus and file panels run
// the event loop, which may free it).
bool popup_alive(const t_colorpopup* x, unsigned long serial);

// The down arrow that follows menu labels.
inline const char* down_arrow()
{
    return "  \xE2\x96\xBE";
}

// The dictionary an atom holds, or null for any other atom (files may hold arrays or other
// objects where a dictionary belongs).
t_dictionary* popup_atomdictionary(const atom* a);

// Sends "set" with one symbol (a comment's text).
void popup_settext(object* box, const std::string& text);
// The current colour (nothing for the settings element: false).
bool popup_currentcolor(const t_colorpopup* x, t_jrgba* color);
// Takes a new colour and sends it to the components.
void popup_takecolor(t_colorpopup* x, const t_jrgba* color);
void popup_showeditedcolor(t_colorpopup* x, const t_jrgba* color);
// The label's rectangle in screen coordinates.
t_rect popup_screenrect(t_colorpopup* x, object* box);

// Shows everything that depends on the tab, fill type and element, then the current colour.
void popup_refresh(t_colorpopup* x);
// Sets the fill type here and on the owner and shows what depends on it.
void popup_changefilltype(t_colorpopup* x, char filltype);
// Selects the fixed (false) or dynamic (true) tab.
void popup_applytab(t_colorpopup* x, bool dynamic);
// The angle and blend texts from the gradient editor.
void popup_settextsettings(t_colorpopup* x);
// Notifications from components (colorinfo data: an atom array of eleven atoms; "colorstored":
// the cell index as data), the owner and the view.
t_kiv_err popup_notify(t_colorpopup* x, symbol* s, symbol* msg, void* sender, void* data);

// Click areas.
void popup_clickscreen_mousedown_method(t_colorpopup* x, object* clickscreen, object* view, t_pt pt,
                                        t_atom_long modifiers);
void popup_clickscreen_mouseup_method(t_colorpopup* x, object* clickscreen, object* view, t_pt pt,
                                      t_atom_long modifiers);
// The variation menu (the strip's transforms) and the fill-mode menu, and their choices.
t_jpopupmenu* popup_transformmenu(t_colorpopup* x);
void popup_transformmenu_choose(t_colorpopup* x, long item);
t_jpopupmenu* popup_fillmodemenu(t_colorpopup* x);
void popup_fillmodemenu_choose(t_colorpopup* x, long item);
// A choice of the dynamic-colour menu (essential set unless Option is held).
void popup_dynamicmenu_choose(t_colorpopup* x, long item, long essential);
// The hex menu: "Copy Hex Value", "Copy Float Values", "Paste" (enabled for plain text).
t_jpopupmenu* popup_hexmenu(t_colorpopup* x);
void popup_hexmenu_choose(t_colorpopup* x, long item);
// Reads a colour from the clipboard's text and takes it.
void popup_pastecolor(t_colorpopup* x);
// Shows a named colour (id or label) in the dynamic display.
void popup_dynamicdisplay(t_colorpopup* x, symbol* id, symbol* label);

// The palette list's host colour table: the interface colour "arvo_<name>" where known, else
// the host's default.
long host_color_count();
t_jrgba host_color_rgba(long index);

}  // namespace kiv::controls::colour
