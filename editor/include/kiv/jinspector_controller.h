/* The inspector's window (a locked patcher holding the view tabs, a separator line and the
   inspector box), its saved per-object state and preferences, and the controller that keeps
   it in step with a patcher view's selection. Main thread only. */
#ifndef KIV_JINSPECTOR_CONTROLLER_H
#define KIV_JINSPECTOR_CONTROLLER_H

#include "kiv/jinspector_box.h"

KIV_BEGIN_C

struct _dictionary;

/* Window pieces */
/* The attribute text of an inspector window patcher; a new block (sysmem_freeptr). */
KIV_EXPORT char* inspector_patchertext(const double rect[4], symbol* toolbarid);
KIV_EXPORT object* inspector_makepatcher(object* owner, const double rect[4], symbol* toolbarid);
KIV_EXPORT t_jinspector* inspector_makeinspector(object* owner, object* patcher, t_atom_long count, object** objects,
                                                 const double frgba[4], const double brgba[4], double tabheight,
                                                 t_atom_long boxtarget, char secondbar, t_atom_long attrvisible,
                                                 char tabbar);
/* The inspector box's colours from the theme: "inspector_background" in front, "refbar_stripe2"
   behind (black and white when the theme has none). */
KIV_EXPORT void inspector_themecolors(double frgba[4], double brgba[4]);
/* The tab names as one text ("Basic", the common tab, "Recent", "All"), quoted where needed; a
   new block. */
KIV_EXPORT char* inspector_tabnames(object* owner);
KIV_EXPORT object* inspector_maketab(object* owner, object* patcher, t_jinspector* insp, object** line,
                                     const char* extra, double tabheight);
KIV_EXPORT void inspector_resized(object* patcher, t_jinspector* insp, object* title, object* tab, object* line,
                                  double tabheight);
/* The pop-up of categories from the All tab; "open" runs the pop-up and answers the chosen item
   (0: none). Tests may replace it. */
KIV_EXPORT void jinspector_tabdrag(t_jinspector* insp, object* tab, symbol* tabname, t_atom_long offset);
typedef t_atom_long (*t_jinspector_popup_fn)(t_jinspector* insp, object* tab, t_atom_long offset);
KIV_EXPORT void jinspector_setpopup(t_jinspector_popup_fn fn);

/* Saved state of a single inspectee */
KIV_EXPORT struct _dictionary* jinspector_getcachestate(t_jinspector* insp);
KIV_EXPORT void jinspector_restorecachestate(t_jinspector* insp, struct _dictionary* state);
KIV_EXPORT void jinspector_updatedisclosurestates(t_jinspector* insp);
KIV_EXPORT void jinspector_restoredisclosurestates(t_jinspector* insp);

/* Preferences and their globals */
typedef struct _jinspector_prefs {
    double rect[4];              /* the kept floating-window rectangle; width 0: none */
    t_atom_long lasttab;         /* -1: none */
    t_atom_long showattrs;
    t_atom_long showheader;
    t_atom_long showpatcher;
} t_jinspector_prefs;
KIV_EXPORT t_jinspector_prefs* jinspector_prefs(void);
KIV_EXPORT t_kiv_err jinspector_attr_getrect(void* x, void* attr, t_atom_long* ac, atom** av);
KIV_EXPORT t_kiv_err jinspector_attr_setrect(void* x, void* attr, t_atom_long ac, atom* av);
KIV_EXPORT t_kiv_err jinspector_attr_gettab(void* x, void* attr, t_atom_long* ac, atom** av);
KIV_EXPORT t_kiv_err jinspector_attr_settab(void* x, void* attr, t_atom_long ac, atom* av);
KIV_EXPORT t_kiv_err jinspector_attr_getshowattrs(void* x, void* attr, t_atom_long* ac, atom** av);
KIV_EXPORT t_kiv_err jinspector_attr_setshowattrs(void* x, void* attr, t_atom_long ac, atom* av);
KIV_EXPORT t_kiv_err jinspector_attr_getshowcolumnheader(void* x, void* attr, t_atom_long* ac, atom** av);
KIV_EXPORT t_kiv_err jinspector_attr_setshowcolumnheader(void* x, void* attr, t_atom_long ac, atom* av);
/* Declares the four preferences through the given function (category "Inspector"). */
typedef void (*t_jinspector_definepref)(const char* name, const char* type, const char* label, const char* category,
                                        method getter, method setter);
KIV_EXPORT void jinspector_defineprefs(t_jinspector_definepref define);

/* Menu services the application installs: the check mark and the text of a command's items. */
typedef struct _jinspector_menus {
    t_kiv_err (*setstate)(symbol* command, long state);
    t_kiv_err (*settext)(symbol* command, const char* text);
    t_atom_long updates_off;     /* menu updates switched off: enablers only answer */
} t_jinspector_menus;
KIV_EXPORT t_jinspector_menus* jinspector_menus(void);

/* Patcher view services the application installs: an attribute control for the box's attribute
   made in the view (none: "makeselectedattr" does nothing). */
typedef struct _jinspector_views {
    void (*makeattrcontrol)(object* box, object* view, symbol* attr);
} t_jinspector_views;
KIV_EXPORT t_jinspector_views* jinspector_views(void);

/* The patcher inspector controller */
KIV_EXPORT t_kiv_err inspectorcontroller_initclass(void);
KIV_EXPORT object* inspectorcontroller_open(object* target, t_atom_long editname, t_atom_long sidebar);
KIV_EXPORT object* inspectorcontroller_setup(object* target, t_atom_long count, object** objects,
                                             t_atom_long sidebar);
KIV_EXPORT object* inspectorcontroller_vis(object* controller, t_atom_long editname);
KIV_EXPORT void inspectorcontroller_checkselection(object* controller, t_atom_long force);
KIV_EXPORT void inspectorcontroller_activewindow(object* controller, object* window);
/* The floating controller, and the sidebar controller of a holder (null: none). */
KIV_EXPORT object* inspectorcontroller_floating(void);
KIV_EXPORT object* inspectorcontroller_sidebar(object* holder);
/* What a controller shows: its window patcher, inspector box and tab box. */
KIV_EXPORT object* inspectorcontroller_windowpatcher(object* controller);
KIV_EXPORT t_jinspector* inspectorcontroller_inspector(object* controller);
KIV_EXPORT object* inspectorcontroller_tab(object* controller);
/* The number of times the inspector box was rebuilt with objects (tests and diagnostics). */
KIV_EXPORT t_atom_long inspectorcontroller_rebuilds(object* controller);

/* The single-object inspector */
KIV_EXPORT t_kiv_err singleinspector_initclass(void);
/* The single inspector of a client, or null. */
KIV_EXPORT object* singleinspector_forclient(object* client);

KIV_END_C

#endif
