// The console window controller: a locked patcher holding one console view box of the global
// console data, shown as the stand-alone console window or in a patcher window's sidebar, with
// the search rows above the box, the console's commands and its preferences.
#pragma once

#include <string>
#include <vector>

#include "kiv/object.h"
#include "kiv/sched.h"
#include "kiv/types.h"

namespace kiv::app {

struct t_kivviewerbox;
struct t_searchrow;

struct t_kivwindowcontroller {
    object ob;
    object* patcher;
    object* patcherview;
    object* rootpatcher;
    object* rootpatcherview;
    t_kivviewerbox* viewerbox;
    t_clock* saveclock;
    char showonlyerrors;
    char sidebarpatcher;
    char busy;
    char now;
    char showtimestamps;
    char sidebar;
    std::vector<t_searchrow*>* searchrows;  // top to bottom; owned
    void* listener;                          // on the stand-alone window's component
};

// The console's statics (preferences).
extern double s_kivwindowcontroller_saverect[4];
extern char s_kivwindowcontroller_showtimestamps;
extern char s_kivwindowcontroller_showonlyerrors;

// Makes the class and declares the console preferences (once); 0, or -1.
t_kiv_err kivwindowcontroller_initclass();
// A controller for the window (0) or a sidebar (1), with its patcher.
t_kivwindowcontroller* kivwindowcontroller_new(long sidebar);
// A sidebar controller and its view, which the sidebar shows.
object* kivwindowcontroller_drawer();
object* kivwindowcontroller_vis(t_kivwindowcontroller* x, long sidebar);
object* kivwindowcontroller_doshowstandalone(char optionmoves);
object* kivwindowcontroller_showstandalone();
object* kivwindowcontroller_showstandalone_frominterface();
// Shows the stand-alone console when "kivatstartup" is set.
void kivwindow_mayshow();
// Runs the start-up document of the Settings folder, which shows the console when it was open
// when the last such run quit; from then on until the quit each show and each close by the user
// rewrites it.
void kivwindow_readstartup();
t_kivwindowcontroller* kivwindowcontroller_standalone();
object* kivwindowcontroller_getstandalonepatcher();
void kivwindowcontroller_clearall();
void kivwindowcontroller_resized(t_kivwindowcontroller* x);
// The console patcher's attribute text and the view box's, as the controller formats them.
std::string kivwindowcontroller_patchertext(const double rect[4], bool sidebar);
std::string kivwindowcontroller_boxtext(const double rect[4]);
// The text of the box's visible rows written into the file; nothing for an empty console.
t_kiv_err kivwindowcontroller_saveto(t_kivwindowcontroller* x, const char* name, short path);

// Search rows (search rows file).
void kivwindowcontroller_searchchanged(t_kivwindowcontroller* x);
t_searchrow* kivwindowcontroller_insertsearchrow(t_kivwindowcontroller* x, t_searchrow* after);
t_searchrow* kivwindowcontroller_addsearchrow(t_kivwindowcontroller* x);
t_kiv_err kivwindowcontroller_deletesearchrow(t_kivwindowcontroller* x, t_searchrow* row);
void kivwindowcontroller_filter_helper(t_kivwindowcontroller* x, long criterion, object* value);
void kivwindowcontroller_updateactivepatcher(t_kivwindowcontroller* x, object* patcher);
void searchrows_free(t_kivwindowcontroller* x);
void searchrows_layout(t_kivwindowcontroller* x, double width);
// Whether "dialog" is enabled when the active window's command target is target and its root
// view is root.
bool kivwindowcontroller_dialogenabled(t_kivwindowcontroller* x, object* target, object* root);
t_kiv_err searchrow_initclass();

}  // namespace kiv::app
