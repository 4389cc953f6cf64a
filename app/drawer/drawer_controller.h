// The drawer controller of a patcher view: the sidebar's panel tabs, the panel views made on
// demand, and the drawer width shared by windows without a width of their own.
#pragma once

#include "kiv/object.h"
#include "kiv/types.h"

KIV_BEGIN_C

typedef struct _drawercontroller {
    object ob;
    object* view;
    object* consoleview;
    object* inspector;
    object* referenceview;
    object* panels[2];
    object* mappingsview;
    object* searchview;
    object* activeview;
    symbol* activeviewname;
    t_atom_long drawerwidth;
    object* snapshotsview;
    object* snapshotswindow; /* the snapshots window of its own, for a window without a sidebar */
} t_drawercontroller;

/* Panel views of other subsystems; each may be missing (the tab then does nothing). */
typedef struct _drawer_services {
    object* (*consoleview)(object* owner);                        /* the console panel's view */
    object* (*showmappings)(object* patcher);                     /* the mapping window object */
    object* (*searchview)(object* owner);                         /* the search panel's view */
    symbol* (*helpfilename)(object* o);                           /* an object's help file name */
    symbol* (*refpagefilename)(object* o, symbol* name_space);    /* its reference page file */
} t_drawer_services;

KIV_EXPORT t_drawer_services* drawercontroller_services(void);
KIV_EXPORT t_kiv_err drawercontroller_initclass(void);
KIV_EXPORT t_drawercontroller* drawercontroller_new(object* view);
KIV_EXPORT symbol* drawercontroller_defaulttab(t_drawercontroller* x);
KIV_EXPORT void drawercontroller_clicked(t_drawercontroller* x, symbol* tab);
KIV_EXPORT void drawercontroller_reference(t_drawercontroller* x);
KIV_EXPORT void drawercontroller_mappings(t_drawercontroller* x);
KIV_EXPORT void drawercontroller_search(t_drawercontroller* x);
/* Opens the snapshots tab: a snapshots window held by the controller, made on first use. */
KIV_EXPORT void drawercontroller_snapshots(t_drawercontroller* x);
/* Opens the snapshots window of its own for a window without a sidebar, or closes the one that
   is open. */
KIV_EXPORT void drawercontroller_togglesnapshotswindow(t_drawercontroller* x);
/* The seven standard tab titles, translated, in order. */
KIV_EXPORT symbol* drawercontroller_tabtitle(t_atom_long index);
/* The preference globals: the shared width (400 at start) and the two "shows sidebar" options. */
KIV_EXPORT t_atom_long* drawercontroller_globalwidth(void);
KIV_EXPORT t_atom_long* drawercontroller_newpatchershowsdrawer(void);
KIV_EXPORT t_atom_long* drawercontroller_helppatchershowsdrawer(void);
KIV_EXPORT t_kiv_err drawercontroller_attrget_drawerwidth_pref(void* x, void* attr, t_atom_long* ac, atom** av);
KIV_EXPORT t_kiv_err drawercontroller_attrset_drawerwidth_pref(void* x, void* attr, t_atom_long ac, atom* av);

/* Declares "newpatchershowsdrawer", "helppatchershowsdrawer" and "drawerwidth". */
typedef void (*t_drawer_definepref)(const char* name, const char* type, const char* label, const char* category,
                                    method getter, method setter);
KIV_EXPORT void drawercontroller_defineprefs(t_drawer_definepref define);

KIV_END_C
