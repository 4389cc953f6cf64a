// The console view box "kivviewerbox": console rows shown in a patcher, from the global console
// data or from a private one fed by the box's inlet, through its filters, with the row context
// menu and the console's colours and font.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "console/postrow.h"
#include "kiv/jbox.h"
#include "kiv/jrgba.h"

namespace kiv::app {

struct t_kivwindow;
class KivWindowEventViewerModel;
class EventViewerComponent;

enum KivviewerColour {
    kBgcolor, kStripe2, kErrorbg1, kErrorbg2, kWarnbg1, kWarnbg2, kErrortext, kWarntext, kBugtext, kPosttext,
    kPostobject, kHilitetext, kSelectionbg, kKivviewerColours
};

struct t_kivviewerbox {
    t_jbox b;
    t_jrgba colours[kKivviewerColours];
    KivWindowEventViewerModel* model;
    std::vector<std::pair<object*, EventViewerComponent*>>* components;  // per patcher view
    t_kivwindow* data;
    object* controller;
    object* tinged;
    void* tingehandle;
    char focused, autoscroll, showcontextmenu, globalkivwindow;
};

// Makes the class (once); 0, or -1.
t_kiv_err kivviewerbox_initclass();

void kivviewerbox_refresh(t_kivviewerbox* x);
void kivviewerbox_setfont(t_kivviewerbox* x, symbol* name, double size);
void kivviewerbox_clearfilterlist(t_kivviewerbox* x);
void kivviewerbox_reveal(t_kivviewerbox* x);
std::vector<Postrow*> kivviewerbox_makeselectedarray(t_kivviewerbox* x);
std::vector<Postrow*> kivviewerbox_selectbyreferent(t_kivviewerbox* x, object* referent);
void kivviewerbox_copyfromrows(t_kivviewerbox* x, const std::vector<Postrow*>& rows);
// The component the box shows in the view, or null.
EventViewerComponent* kivviewerbox_component(t_kivviewerbox* x, object* view);

// One entry of the row context menu.
struct ConsoleMenuEntry {
    long id;
    std::string text;
};
// The entries the context menu offers for the row with the selection's text (empty: no menu).
std::vector<ConsoleMenuEntry> kivviewerbox_menuentries(t_kivviewerbox* x, Postrow* row, const std::string& selected);
// Runs a chosen entry.
void kivviewerbox_menuaction(t_kivviewerbox* x, Postrow* row, long id, const std::string& selected);

// Inside the host sequencer from major version 11 on (device entries are offered).
bool console_host_from_11();

// The console font (the console preferences; "Arial" when null, 12).
extern symbol* s_kivwindowcontroller_fontname;
extern double s_kivwindowcontroller_fontsize;

// The controller's search for one object (set by the console window controller).
extern void (*kivviewerbox_filter_helper)(object* controller, long criterion, object* referent);

}  // namespace kiv::app
