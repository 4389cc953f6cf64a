/* How projects come into being and how files enter them: loading a project file from its
   folder, the list of loaded projects, the open actions, new projects, unpacking archives, and
   adding files with their placement rules. Main thread only. */
#pragma once

#include "projects/project.h"

KIV_BEGIN_C

/* The project of the file ("<name>.kivproj") in the folder, loaded or the one already open
   (then shown); null when refused. */
t_project* project_load(const char* filename, short folder);
/* Reads the project file into a project just made, then runs its open actions. */
void project_initload(t_project* x);
void project_openactions_read(t_project* x);
/* The loaded projects ("##currently_open_projects##"); null while there are none. */
t_linklist* project_loaded_list(void);
void project_loaded_remove(t_project* x);
/* A new project in a new folder of the name (buffer of MAX_PATH_CHARS: the name used). With
   replace an existing entry of the name is replaced, else the name gets a "-N" suffix. */
t_project* project_newatpath(char* name, short folder, long flags, long replace);
/* The New Project command: the save dialog names the folder; an existing one is replaced only
   after the user confirmed it. */
t_project* project_newfrommenu(void);
/* The project of a project archive, unpacked into the default projects folder; null when none. */
t_project* project_unpack(const char* archive, short folder);
/* 1 when the file was added (the new item in *out), else 0. */
long project_add_file(t_project* x, const char* name, short folder, symbol* before, t_dataspec** out);
long project_reorderitem(t_project* x, struct _dictionary* category, symbol* name, long index);
/* The category's sub-folder of the project folder, made when missing; 0 on failure. */
short project_getpathforcategory(t_project* x, symbol* category);
void project_copylocalfile(t_project* x, symbol* category, const char* name, short source, short* out);

KIV_END_C
