/* A project's search path seen as numbered slots (counting from 1; slot 1 is the project's
   own folder), as the file preferences window shows and edits it. The project class answers
   the same as the untyped messages "pathslot_getname", "pathslot_setname" ... (the name of
   each function without "project_"). Main thread only. */
#pragma once

#include "kiv/class.h"
#include "kiv/types.h"
#include "projects/project.h"

KIV_BEGIN_C

/* Slot flag word. */
enum { PATHSLOT_FLAG_RECURSIVE = 1, PATHSLOT_FLAG_COLLECTIVE = 256 };

/* "project default" for slot 1; the label, or "project_searchpath_<slot-1>" when the entry is
   absent or has no label. */
t_kiv_err project_pathslot_getname(t_project* x, t_atom_long slot, symbol** out);
t_kiv_err project_pathslot_setname(t_project* x, t_atom_long slot, symbol* name);
/* The entry's path; the empty symbol when absent. */
t_kiv_err project_pathslot_getpath(t_project* x, t_atom_long slot, symbol** out);
/* A new entry for path at the same position, with the old one's flags and label; an entry
   whose new path is refused stays as it was (error). Marks the search path changed. */
t_kiv_err project_pathslot_setpath(t_project* x, t_atom_long slot, symbol* path);
/* Bit 0 when recursive or included in collectives, bit 8 when included (never slot 1); 0
   when absent. */
t_kiv_err project_pathslot_getflags(t_project* x, t_atom_long slot, t_atom_long* out);
t_kiv_err project_pathslot_setflags(t_project* x, t_atom_long slot, t_atom_long flags);
/* 1 for slot 1, else 0. */
long project_pathslot_isreadonly(t_project* x, t_atom_long slot);
long project_pathslot_isincludedincollective(t_project* x, t_atom_long slot);
/* The number of entries; 0 without a list. */
long project_pathslot_getprefsize(t_project* x);
/* Inserts an enabled entry at the slot's position (path null or empty: "<none>"); marks the
   search path changed. */
t_kiv_err project_pathslot_addslot(t_project* x, t_atom_long slot, symbol* path, t_atom_long flags, symbol* label);
/* Removes the entry unless it is the project's own folder; marks the search path changed. */
t_kiv_err project_pathslot_removeslot(t_project* x, t_atom_long slot);
/* A new text handle: the full path of each valid entry and "\n" (a recursive one followed by
   its sub-folders), then one NUL byte. The caller frees it. */
t_handle project_pathslot_listpaths(t_project* x);
/* 1 when the entry exists, has a path other than "" and "<none>", and its folder is known and
   was found. */
long project_pathslot_isvalid(t_project* x, t_atom_long slot);

/* Appends the full path and "\n" of every sub-folder of vol at any depth that the project's
   shallow folder filter lets through. */
void project_searchpath_dolistpaths(t_project* x, short vol, t_handle text);

KIV_END_C

/* Adds the "pathslot_" messages to the project class. */
void project_class_addpathslots(kivclass* c);
