/* Questions about folders: which folder of the search list or of the current project has a
   name, which folder follows another in a list, whether a folder lies inside another, in a
   project or in a well-known place, whether it is in effect empty, whether a file moved, and
   the absolute name of a file known by its name and a list of accepted types. */
#ifndef KIV_FOLDERS_H
#define KIV_FOLDERS_H

#include "kiv/filetypelist.h"
#include "kiv/pathlist.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* ---- folders by name (names compare exactly, with case) ---- */

/* The first search-list folder named so, else the first such folder of the current project.
   0 with *path set, or -1 (also for an empty or null name). */
KIV_EXPORT short nameinpath(const char* name, short* path);
/* The same, narrowed by a key folder (0: none) to the key itself and its direct sub-folders
   on the search list, and to the key itself in the project. 0 or -1. */
KIV_EXPORT short path_nameinpath(const char* name, short key, short* path);
short path_nameinpath_iterate_searchpath(const char* name, short key, short* path);
short path_nameinpath_iterate_project(const char* name, short key, short* path);
/* The folder inside the support folder, then the application folder; in a runtime target
   the same below the support folder's "support"; last nameinpath. */
KIV_EXPORT short path_sysnameinpath(const char* name, short* path);
/* Posts " <absolute name>" of the folder path_sysnameinpath finds, or " <no named path>". */
void path_printnamed(const char* name);

/* ---- lists ---- */

/* With *path 0 the first link's folder, else the folder after *path. 0, or -1 for an empty
   list, a folder not listed or the last link. */
KIV_EXPORT short path_getnext(t_pathlink* list, short* path);
/* Posts " <absolute name>" of each link's folder. */
void path_printlist(t_pathlink* list);
/* A new handle of the absolute names of the links' folders, each ended by a line feed, and
   one NUL at the end. The caller frees it. */
t_handle path_tobuffer(t_pathlink* list);

/* ---- folder relations ---- */

/* 1 when path is folder or lies inside it; 0 otherwise and when either is 0. */
KIV_EXPORT short path_inpath(short path, short folder);
/* 1 for the application, support, Desktop, home, temporary and Documents folders and the
   product's folders in the user's data and shared folders. */
short path_isknownlocation(short path);
/* 1 when the folder holds a project file (not for a well-known folder). */
short path_inprojectfolder_test(short path);
/* 1 when the folder lies in a default project folder, or it or its parent holds a project
   file; 0 for a well-known folder. */
short path_inprojectfolder(short path);
/* 1 when the folder holds no visible file at any depth (or cannot be opened), else 0. */
short path_folder_is_essentially_empty(short path);
/* 0 when the file is still found as name in path; otherwise the folder it is found in now
   (0 when it is found nowhere). */
KIV_EXPORT short updatepath_pathhaschanged(const char* name, short path);

/* ---- absolute names of files known by name ---- */

/* The absolute name of the file or folder meant by name, whose type the list accepts.
   path_absolutepath takes a plain type list (count 0 accepts every file) and stores a symbol
   (null on failure); the others fill out (MAX_PATH_CHARS), emptied on failure. 0; -1, or 1
   when the name cannot be read as a path name. */
KIV_EXPORT short path_absolutepath(symbol** out, symbol* name, const t_fourcc* types, short count);
KIV_EXPORT short path_absolutepath_filetypelist(char* out, const char* name, const t_filetypelist* list);
short path_absolutepath_impl(char* out, const char* name, const t_filetypelist* list);
/* Finds a file by name (MAX_FILENAME_CHARS, receives the name found) whose type or suffix
   the list accepts; *entry receives the accepting entry (all zero for an empty list). 0 or
   -1 (name emptied, *path 0). */
short path_locatefile_filetypelist(char* name, short* path, t_filetypelist_entry* entry, const t_filetypelist* list);

/* ---- keeping the search list in step ---- */

/* Sub-folder walk callback: appends a link for the folder (mark 0, with sub-folders), or
   clears the mark of its existing link. Always 255. */
short path_watch_updatefolder(t_pathlink** list, short folder, short root, short parent);
/* Sets the mark of every link whose parent is parent; with recursive, of their children too. */
void path_settemp_children(t_pathlink* list, short parent, short recursive, short value);

KIV_END_C

#endif
