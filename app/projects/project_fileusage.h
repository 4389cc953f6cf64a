/* The files objects report they use, as a project takes them: each file is copied into the
   project folder's sub-folder for the category of its kind, unless one of that name is there.
   The project class answers the typed messages "addfile", "addfiletype" (flags, name, path
   id), "addfilename" (flags, name) and ignores "addpathname", "copyfolder", "makefolder" and
   "addpackage". Main thread only. */
#pragma once

#include "kiv/class.h"
#include "kiv/types.h"
#include "projects/project.h"

KIV_BEGIN_C

/* Copies the file (path id, name) into its category folder, made when missing, and rebuilds
   the path cache. Nothing (an error) with flag bit 0, for a kind no category takes, or when
   the folder holds a file of that name. */
t_kiv_err project_addfiletype(t_project* x, t_atom_long flags, symbol* name, short path);
/* The same for a file the project finds by name. */
t_kiv_err project_addfilename(t_project* x, t_atom_long flags, symbol* name);

KIV_END_C

/* Adds the file-usage messages to the project class. */
void project_class_addfileusage(kivclass* c);
