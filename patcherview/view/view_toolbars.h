// The view's toolbars, find results, progress, icon overlays, drawer width, overlays, temporary
// windows and images.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include "kiv/jgraphics.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {

using View = t_patcherview;

// Toolbars.
t_kiv_err view_set_toolbarid(View* x, void* attr, t_atom_long ac, atom* av);
t_kiv_err view_set_toolbarvisible(View* x, void* attr, t_atom_long ac, atom* av);
void view_refreshtoolbars(View* x);
void view_invalidatetoolbar(View* x);
void view_updatevisibletoolbarcommands(View* x);
t_atom_long view_toolbarcommandvisible(View* x, symbol* command, t_atom_long customised);
void view_update_toolbars_unpinned_last_save(View* x);
void view_toolbarclick(View* x);
void view_gettoolbaritemscreenbounds(View* x, symbol* command, t_rect* rect);
void view_gettoolbaritemscreenboundsandbar(View* x, symbol* command, t_rect* rect, t_atom_long* bar);
void view_gettoolbaritemcanvasbounds(View* x, symbol* command, t_rect* rect);
void view_gettoolbaritemcanvasboundsandbar(View* x, symbol* command, t_rect* rect, t_atom_long* bar);

// Progress and icon overlays.
void view_setprogress(View* x, double value);
void view_setprogresscolor(View* x, symbol* colour);
void view_paintovericon(View* x, symbol* command, t_atom_long paint, void* other, juce::Graphics* g, double w,
                        double h);
void view_drawprogress(View* x, symbol* name, juce::Graphics* g, double w, double h, double percent,
                       symbol* colour);
// The badge circle of an icon w by h.
juce::Rectangle<float> icon_badge_bounds(double w, double h);

// Whether a sidebar tab's command is enabled (see the drawer code for the rules).
t_atom_long view_sidebartab_enable(View* x, symbol* command, symbol* tabname, t_atom_long needselection,
                                   t_atom_long* shown, t_atom_long setstate, t_atom_long windowonly);

// Drawer, look, overlays and temporary windows.
// Puts the text into the frame's sidebar search field; 1 when there is one.
t_atom_long view_setsearchbartext(View* x, symbol* text);
// The tab menu of the view (filled and answered by the application), and a menu popped up for
// the view's window at a point.
void view_tabmenu(View* x, char* text, void* menu, void** result);
void view_tabmenu_result(View* x, char* text, void* menu, t_atom_long choice);
void view_popupmenu(View* x, void* menu, t_atom_long left, t_atom_long top);
t_atom_long view_getdrawerwidth(View* x, t_atom_long* width);
// Readies a view for another window's drawer: it takes a frame when it has none and, when it
// owns no holder, the host view's holder (given back when the host view goes).
void view_enterdrawer(View* x, object* host);
t_kiv_err view_get_drawerwidth(View* x, void* attr, t_atom_long* ac, atom** av);
void view_updatelookandfeel(View* x);
t_atom_long view_disableui(View* x, t_atom_long flag);
void view_devicestatechanged(View* x, t_atom_long kind, t_atom_long state);
void view_addclickscreen(View* x, object* owner, t_atom_long top, t_atom_long left, t_atom_long bottom,
                         t_atom_long right);
void view_removeclickscreen(View* x);
void view_addtempwindow(View* x, object* window);
void view_removetempwindow(View* x, object* window);
void view_processactive(View* x, t_atom_long flag);

// Images.
t_jsurface* view_getimage(View* x, t_rect* rect);
t_jsurface* view_getzoomedimage(View* x, t_rect* rect, double zoom);
t_jsurface* view_dogetimage_ex(View* x, t_rect* rect, bool onlySelected, bool noFade, double zoom);
t_jsurface* view_getexportimagesurface_ex(View* x, t_atom_long dpi, t_atom_long count, atom* boxes,
                                          bool onlySelected, bool noFade, t_rect rect);
void view_doexportimage(View* x, symbol* filename, t_atom_long dpi, t_rect rect);
t_jsurface* view_getboximage(View* x, object* box, t_rect* rect);
// Defines the export resolution preference (once).
void define_image_preferences();
// The rendering zoom of an export resolution (at least 1).
int export_zoom(t_atom_long dpi);

}  // namespace kiv::patcherview
