// The documentation sidebar "refbarwindow": a locked patcher with a title line, the reference
// sidebar of the object selected in the patcher window it follows (or the operator list of the
// patcher's namespace) and a details pane, with a back and forward history. Main thread only.
#pragma once

#include <deque>

#include "kiv/dictionary.h"
#include "kiv/object.h"
#include "kiv/types.h"

namespace kiv::app::docs {

struct RefHistoryEntry {
    symbol* name;
    symbol* refname;
};

struct t_refbarwindow {
    object ob;
    object* patcher;
    object* view;
    object* refbar;  // the refbar box, or null
    object* app;
    object* target;
    object* holder;
    object* title;
    object* panel;
    object* details;
    char dragging;
    char showdetails;
    char goingback;
    char goingforward;
    symbol* name;     // null for the operator list
    symbol* refname;
    symbol* askedname;  // what the page shown was asked for with
    symbol* askedref;
    symbol* classnamespace;
    t_dictionary* classinfo;  // retained, or null
    double rect[4];
    std::deque<RefHistoryEntry>* back;
    std::deque<RefHistoryEntry>* forward;
    object* ownerview;
};

// The class namespace of the target view's patcher (or the owner view's): "box" when none.
symbol* refbarwindow_view_namespace(t_refbarwindow* x);
void refbarwindow_checkselection(t_refbarwindow* x);
void refbarwindow_makepatchercontents(t_refbarwindow* x, symbol* name, symbol* refname);
void refbarwindow_setoperators(t_refbarwindow* x, bool refresh);
// The operator list shown from a link, a history step or the selection: the page goes to the
// history first, the current name and information are dropped and the application is no longer
// followed.
void refbarwindow_showoperators(t_refbarwindow* x, bool refresh);
void refbarwindow_resized(t_refbarwindow* x);
void refbarwindow_setdetails(t_refbarwindow* x, t_dictionary* info, symbol* display, bool initialize, symbol* refname);
void refbarwindow_details_initialize(t_refbarwindow* x);
void refbarwindow_showdoc(t_refbarwindow* x, long ac, atom* av);
void refbarwindow_linkaction(t_refbarwindow* x, long ac, atom* av);
void refbarwindow_selecteditem(t_refbarwindow* x);
void refbarwindow_addtohistory(t_refbarwindow* x);
void refbarwindow_back(t_refbarwindow* x);
void refbarwindow_forward(t_refbarwindow* x);
void refbarwindow_release_classinfo(t_refbarwindow* x);

}  // namespace kiv::app::docs

KIV_BEGIN_C
t_kiv_err refbarwindow_initclass(void);
KIV_END_C
