// The project window: a patcher showing the project's view box.
#pragma once

#include "projects/project.h"

struct kivclass;

// Opens the window (or brings it to the front); null when it cannot be made.
object* project_window_open(t_project* x);
// Closes the window when there is one.
void project_window_close(t_project* x);
// Frees the window with the project (its view and boxes forget the project first).
void project_window_free(t_project* x);
// The window patcher is being freed: its view's rectangle is kept, the links forgotten.
void project_window_freed(t_project* x);
// After a project was loaded: the editing environment with windows opens its window unless
// the project hides it.
void project_window_onload(t_project* x);
// Lays out the window: the view box above, the details pane (while detailsvisible) below.
void project_resized(t_project* x);
// Shows an item's details (or an escaped text) in the window's details box.
void project_setdetails(t_project* x, t_dataspec* item, const char* text);
void project_window_addmethods(kivclass* c);
