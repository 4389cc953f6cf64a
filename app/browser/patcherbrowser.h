/* The patcher browser ("patcherbrowser", box class): a file browser pane of one patcher view
   (its owner view) listing the rows of one category owner through the shared browser model, in
   a patcher of its own with a results list or photo grid, filter tabs and a details box. Rows are
   inserted into the owner's patcher by double-click or dragged there through "browserdragger"
   drag sources. Main thread only. */
#pragma once

#include "kiv/dictionary.h"
#include "kiv/jtypes.h"
#include "kiv/object.h"

KIV_BEGIN_C

typedef struct _patcherbrowser {
    object ob;
    object* patcher;
    object* view;
    object* ownerview;
    object* chooser;
    object* results;
    object* filtertab;
    object* search;
    object* details;
    symbol* category;
    symbol* searchtext;
    object* divider;
    symbol* name_space;
    object* listener;
    object* leftcaption;
    object* lefticon;
    object* leftclick;
    object* rightcaption;
    object* righticon;
    object* rightclick;
    t_dictionary* current;  /* results from the model (owned) */
    t_dictionary* tabquery; /* the tab's query dictionary (owned) */
    object* owner;          /* the category owner */
    t_dictionary* tabs;     /* the filter tab dictionary (owned) */
    t_atom_long defaulttab;
    long savedcount;
    atom* saved;
    t_atom_long subcategory;
    t_atom_long pendingsubcategory;
    char shrunk;
    char viewcontrolshown;
    char popupopen;
    struct _linklist* draggers; /* the drag sources handed out, freed with the browser */
} t_patcherbrowser;

/* The places of the pane's parts for a pane of width w and height h, a details height d and the
   content's top t (see patcherbrowser_contenttop). */
typedef struct _patcherbrowser_layout {
    t_rect chooser, search, filtertab, results, details, divider;
    t_rect leftcaption, rightcaption, lefticon, righticon, leftclick, rightclick;
} t_patcherbrowser_layout;

/* The content's top: 55 with the view control, else 31. */
KIV_EXPORT double patcherbrowser_contenttop(char viewcontrol);
/* The layout; with listresults the results sit beside the filter tabs. */
KIV_EXPORT void patcherbrowser_computelayout(double w, double h, double d, double top, char listresults,
                                             t_patcherbrowser_layout* out);

/* Registers "patcherbrowser" ("box") and "browserdragger" ("nobox"); once a kernel run. */
void patcherbrowser_initclass(void);
/* Opens a browser pane of the category over the owner view (an open one of that view is closed
   first); null when the category has no owner or the pane cannot be made. */
KIV_EXPORT t_patcherbrowser* patcherbrowser_open(object* ownerview, symbol* category, symbol* name_space);
/* The browser open over the view, or null. */
KIV_EXPORT t_patcherbrowser* patcherbrowser_find(object* ownerview);
/* Lays the pane out in the rectangle. */
KIV_EXPORT void patcherbrowser_layout(t_patcherbrowser* x, t_rect* r);
/* The list (1) or the grid (0). */
KIV_EXPORT void patcherbrowser_setviewcontrol(t_patcherbrowser* x, long list);
/* The text of the hand-off to the unified browser ("#browse/<encoded>"). */
KIV_EXPORT void patcherbrowser_handofftext(t_patcherbrowser* x, char* out, size_t size);
/* Forgets the remembered tabs of every category. */
KIV_EXPORT void patcherbrowser_forgettabs(void);

/* A drag source of a row: "dragrole" the row's kind, "getname" its name. */
KIV_EXPORT object* browserdragger_new(t_patcherbrowser* browser, t_atom_long row, symbol* filename, symbol* kind);
KIV_EXPORT void browserdragger_getname(object* dragger, symbol** place);

KIV_END_C
