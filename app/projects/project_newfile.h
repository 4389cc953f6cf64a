// New files added to a project, and a project reloaded from its file.
#pragma once

#include "kiv/object.h"
#include "projects/project.h"

// A save dialog names the new file (in the category's folder when one is given); it is written
// (a patcher from the given one or the default template) and added, opened and shown. The new
// item, or null when cancelled or refused.
t_dataspec* project_do_add_newfile(t_project* x, symbol* category, object* patcher);
// A new patcher made from the named template, added to "patchers"; null when there is none.
t_dataspec* project_add_templatepatcher(t_project* x, symbol* templatename);
// Closes the project's documents (none refusing) and loads the project again from its file;
// the new project, or null (the old one stays when a document refused).
t_project* project_do_reload(t_project* x);
// project_do_reload on a later turn of the main thread, while the project is still loaded.
void project_reload_later(t_project* x);
