// The view's methods that other objects reach by selector: showing and closing, the window
// messages, geometry and the services to boxes and callers.
#pragma once

#include <vector>

#include "kiv/jtypes.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {

using View = t_patcherview;

// Showing, hiding, activating and closing.
void view_dovisible(View* x, t_atom_long front);
void view_vis(View* x);
void view_makevisible(View* x);
// view_free calls this first, with closing set and the component still alive. The view may have no
// frame or holder at that point, so neither can be taken for granted.
void view_invis(View* x);
void view_activate(View* x, t_atom_long state);
void view_close(View* x);
void view_hidewindow(View* x);
void* view_wclose(View* x);
t_atom_long view_okclose(View* x, char* text, short* answer);
void* view_forbidclose(View* x);
void view_close_canceled(View* x);
t_atom_long view_refcountoverride(View* x);
void view_select(View* x);
void view_recreate_vis(View* x);
void view_recreate_invis(View* x);

// Window messages.
void view_window(View* x, object* sender, t_atom_long argc, atom* argv);
void view_fullscreen(View* x, object* sender, t_atom_long n);
void view_topmost(View* x, object* sender, t_atom_long n);
void view_savewindow(View* x, void* data, symbol* name);
void view_moveifoffdisplay(View* x);
void view_extension(View* x, char* text, t_atom_long n);
void view_getwind(View* x, object** out);
// Hands its pointer back as the result, where view_getwind writes through out.
void* view_getsyswind(View* x);
t_atom_long view_ownerdrawsresizer(View* x);
void* view_getassoc(View* x);
void view_seteventcontextparam(View* x, object* o);

// Title and presentation.
t_kiv_err view_get_title(View* x, void* attr, t_atom_long* ac, atom** av);
t_kiv_err view_get_titleoverride(View* x, void* attr, t_atom_long* ac, atom** av);
// Setters receive the count by value and the atoms as input, while the getters above receive
// pointers to both and fill them in.
t_kiv_err view_set_visible(View* x, void* attr, t_atom_long ac, atom* av);
t_kiv_err view_set_presentation(View* x, void* attr, t_atom_long ac, atom* av);
// The title text into a buffer of size bytes (at least 3).
void view_title_text(View* x, char* out, size_t size);

// Geometry.
t_kiv_err view_getsaverect(View* x, t_rect* r);
// Screen positions are whole numbers and canvas positions are doubles. The result is written
// through cx and cy.
void view_screentocanvas(View* x, t_atom_long sx, t_atom_long sy, double* cx, double* cy);
// The reverse of view_screentocanvas. The fraction of a screen position cannot be returned, so
// going there and back need not give the same canvas point.
void view_canvastoscreen(View* x, double cx, double cy, t_atom_long* sx, t_atom_long* sy);
// The point is passed in and changed through the same two pointers, so a caller that needs the
// original must keep a copy.
void view_quantizetozoom(View* x, double* cx, double* cy);
t_kiv_err view_getvisiblecanvasrect(View* x, t_rect* r);
void view_scrollto(View* x, t_pt* point, t_atom_long animate);
void view_scrollviewtoshow(View* x, t_rect* r, t_atom_long animate);
void view_scrollselectedobjectsintoview(View* x, t_atom_long animate);
void view_resizenotify(View* x);
void view_visiblecanvasrectnotify(View* x);
void view_refreshscrollbarmode(View* x);
void view_dragactive(View* x, t_atom_long flag);

// Services.
t_atom_long view_addmouselistener(View* x, object* listener);
// Listeners still in the view's list when it is freed are deleted by view_free, so a pointer to
// one must not be used after that.
t_atom_long view_removemouselistener(View* x, object* listener);
t_atom_long view_isboxshowing(View* x, object* box);
void* view_subpatcher(View* x, t_atom_long index, void* arg);
// The calls that hand out components write an untyped pointer through out, and the caller has to
// know the type to cast it to. The view deletes its component and its frame in view_free, so
// neither pointer may be kept beyond the view's life.
void view_patchercomponent(View* x, void** out);
void view_patchercontentcomponent(View* x, void** out);
// A view can be without a holder, for example when creating one failed, so callers should be ready
// for null.
void view_getholder(View* x, object** out);
void view_getcomponent(View* x, void** out);
// Views given an existing window are made without a frame of their own, so a frame cannot be
// assumed for each view.
void view_getframecomponent(View* x, void** out);
void view_getframecomponent_nosearch(View* x, void** out);
void view_mappingoverlaycomponent(View* x, void** out);
void view_nativewindow(View* x, void** out);
void view_getdevicescalefactor(View* x, double* out);
void view_boxcomponent(View* x, object* box, void** out);
void view_rootpatcherview(View* x, View** out);
void view_currenttabpatcherview(View* x, View** out);
void view_setcontainedcomponent(View* x, object* box, void* component);
void view_setcontainedcomponentnotransform(View* x, object* box, void* component);
void view_startprogress(View* x, object* box, double* progress);
void* view_tinge(View* x, t_atom_long count, atom* boxes, atom* actions, t_atom_long scroll, t_atom_long animate,
                 t_atom_long keep);
void view_fadetinge(View* x, void* tingeComponent, t_atom_long time);
void view_showtarget(View* x, t_atom_long on, t_atom_long px, t_atom_long py);
void view_colorschanged(View* x, object* dictionary);
void view_stopprogress(View* x, object* box);
void view_getcontainedcomponent(View* x, object* box, void** out);
void view_forgetcontainedcomponent(View* x, object* box);
// The drag methods from here to view_dropfiles share one signature, with the position as a pointer
// and the dragged items as atoms, so a change to one usually has to be made in all of them.
t_atom_long view_isinterestedinfiledrag(View* x, t_pt* pt, t_atom_long argc, atom* argv);
t_atom_long view_dragenter(View* x, t_pt* pt, t_atom_long argc, atom* argv);
t_atom_long view_dragmove(View* x, t_pt* pt, t_atom_long argc, atom* argv);
t_atom_long view_dragexit(View* x, t_pt* pt, t_atom_long argc, atom* argv);
t_atom_long view_dropfiles(View* x, t_pt* pt, t_atom_long argc, atom* argv);
void view_setchildcomponent(View* x, void* component);
t_atom_long view_hasfocus(View* x);

// Selection attributes.
t_kiv_err view_get_selectedboxes(View* x, void* attr, t_atom_long* ac, atom** av);
t_kiv_err view_set_selectedboxes(View* x, void* attr, t_atom_long ac, atom* av);
// Getters of this shape may allocate the array. A reader starts with a zero count and a null
// pointer and afterwards frees the array with sysmem_freeptr, as single_selected_box in
// view_mapping.cpp does for the boxes.
t_kiv_err view_get_selectedlines(View* x, void* attr, t_atom_long* ac, atom** av);
t_kiv_err view_get_editbox(View* x, void* attr, t_atom_long* ac, atom** av);

t_kiv_err view_set_selectedlines(View* x, void* attr, t_atom_long ac, atom* av);
// The boxes named by atoms (ids or box objects); others are left out.
std::vector<object*> boxes_of(View* x, t_atom_long ac, const atom* av);
// The cords of the view's patcher among the atoms; others are left out.
std::vector<object*> lines_of(View* x, t_atom_long ac, const atom* av);
// Deletes a listener made by view_addmouselistener.
void delete_mouse_listener(void* listener);

// What the current selection allows, computed once per event context.
const t_pvselinfo& view_selinfo(View* x);

}  // namespace kiv::patcherview
