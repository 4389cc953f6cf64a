/* Search-path lists: ordered lists of folders where files are looked for, the numbered
   search-path preference slots, and text preference files of ";kiv" messages. */
#ifndef KIV_PATHLIST_H
#define KIV_PATHLIST_H

#include "kiv/binbuf.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* One folder of a list, a kernel memory block owned by the list. A list holds each path at
   most once, in search order. */
typedef struct t_pathlink {
    short path;              /* the folder */
    short root;              /* the folder whose addition brought this link in (itself when added directly) */
    short mark;              /* temporary mark while the list is brought up to date; 0 otherwise */
    struct t_pathlink* next; /* the following link */
    short parent;            /* the folder whose listing produced this link; 0 when added directly */
    short recursive;         /* 1 with sub-folders (and for every sub-folder), 0 for a folder alone */
} t_pathlink;

/* The list heads. The addresses of the first four are bound to "__pathlist_search__",
   "__pathlist_default__", "__pathlist_help__" and "__pathlist_startup__" by path_init. */
KIV_EXPORT extern t_pathlink* g_path_pathlist_search;
KIV_EXPORT extern t_pathlink* g_path_pathlist_default;
KIV_EXPORT extern t_pathlink* g_path_pathlist_help;
KIV_EXPORT extern t_pathlink* g_path_pathlist_startup;
/* Support folders of a standalone application. */
KIV_EXPORT extern t_pathlink* g_path_pathlist_support;

/* Kinds of path_addnamed and of the preference strings. */
enum { PATHLIST_KIND_STARTUP = 0, PATHLIST_KIND_SEARCH = 1, PATHLIST_KIND_HELP = 3 };

/* Preference slot flags. */
enum { PATHPREF_RECURSIVE = 0x1, PATHPREF_BUILTIN = 0x10, PATHPREF_COLLECTIVE = 0x100 };

/* ---- building and changing the lists ---- */

/* Appends the folder (root itself, parent 0) unless listed, then with sub-folders walks it
   even when it was listed. Path 0 does nothing; a volume root with sub-folders is refused
   with the error "cannot build search path from root directory". */
KIV_EXPORT void path_build(t_pathlink** list, short path, short recursive);
/* Appends the link and returns 1; when the path is already listed, stores that link in
   *existing and returns 0 (the caller frees its own link). */
short pathlink_append(t_pathlink** list, t_pathlink* link, t_pathlink** existing);
/* Walks the sub-folders of the folder (0: the default path), calling fn for each that is
   not filtered out; descends into those for which fn returns non-zero. */
typedef short (*t_pathwalk_fn)(t_pathlink** list, short folder, short root, short parent);
void path_eachdo(short path, t_pathwalk_fn fn, t_pathlink** list, short root);
/* The walk callback of path_build: appends the folder (sub-folder flag 1); 1 when appended. */
short pathlink_add(t_pathlink** list, short folder, short root, short parent);
/* 1 when the folder's name, or the name, starts with "." or is "node_modules". */
short path_folder_filtered(short path);
short path_folder_filtered_by_name(const char* name);
/* Removes the path's link; with sub-folders first every link below it (by parent). */
void path_remove(t_pathlink** list, short path, short recursive);
/* Removes every link whose parent is the path, and with recursive their children first. */
void path_removechildren(t_pathlink** list, short parent, short recursive);
/* Removes every link whose root is the path: the folder and all it brought in. */
KIV_EXPORT void path_removefromlist(t_pathlink** list, short root);
/* Adds the folder of the path name to the start-up (kind 0), search (1) or help (3) list. */
KIV_EXPORT void path_addnamed(long kind, const char* pathname, short recursive);
/* Removes the folder of the path name, or of the path, and all it brought in, from the
   search list. */
void path_removenamed(long ignored, const char* pathname);
KIV_EXPORT void path_removepath(short path);
/* Adds the folder to the search list; a non-zero slot also stores its name there. */
KIV_EXPORT void path_addpath(short path, short recursive, short slot);
/* Replaces the default list by the folder (a table folder only), unless a project is
   current or a start-up event context is open. */
KIV_EXPORT void path_setdefault(short path, short recursive);
/* The folders the calling thread's event context searches: a collective's own temporary
   folder, or the current project's search path. The count; *paths is a new kernel memory
   block the caller frees (null with count 0). */
KIV_EXPORT long path_getsearchpath_forcontext(long* count, short** paths);
/* Accepted without effect. */
KIV_EXPORT void path_setpermanent(short path, short permanent);
void path_setactionpath(void* x, symbol* s, long ac, atom* av);
/* Frees every link of the list. */
void path_freelist(t_pathlink** list);
/* The number of links of the list. */
long pathlist_count(const t_pathlink* list);
/* The link of the path in the list, or null. */
t_pathlink* pathlist_find(t_pathlink* list, short path);

/* ---- search-path preference slots (numbered from 1; 1 to 4 built-in) ---- */

KIV_EXPORT void path_setprefstring(long kind, long slot, symbol* path, t_atom_long flags, symbol* label, short save);
/* 1 when the result is "<none>" (0 for a slot holding "<none>"), else 0. */
KIV_EXPORT short path_getprefstring(long kind, long slot, symbol** out);
void path_getpreflabel(long ignored, long slot, symbol** label);
void path_getprefflags(long ignored, long slot, t_atom_long* flags);
long path_getprefsize(long kind);
/* Writes "kivsearchpaths.txt" into the Settings folder (editing environment only). */
void path_saveprefpaths(void);
/* The "setsearchpath" and "setsearchpath_nonrecursive" messages: [slot] path [label]. */
void path_setsearchpath(void* x, symbol* s, long ac, atom* av);
/* The "sethelppath" message: a path name or "<none>". */
void path_sethelppath(void* x, symbol* s, long ac, atom* av);
/* The built-in and saved entries of the search list; path_initprefs calls path_getprefpaths. */
void path_getprefpaths(void);
void path_initprefs(void);

/* ---- text preference files ---- */

/* A new, empty message buffer. */
KIV_EXPORT binbuf* textpreferences_open(void);
/* Appends "kiv" and one message of the format letters ("s" symbol, "l" integer, "f" float,
   "o" object), ended by ";". */
KIV_EXPORT void textpreferences_add(binbuf* b, const char* fmt, ...);
/* The same without "kiv". */
KIV_EXPORT void textpreferences_addraw(binbuf* b, const char* fmt, ...);
/* "kiv setoption" and the values. */
KIV_EXPORT void textpreferences_addoption(binbuf* b, const char* fmt, ...);
/* "kiv", the name and four integers. */
KIV_EXPORT void textpreferences_addrect(binbuf* b, const char* name, long a, long b2, long c, long d);
/* Writes the buffer's text into the file of the folder and frees the buffer;
   the old file is replaced only once the whole text is written. 0 or the error. */
KIV_EXPORT short textpreferences_close(binbuf* b, const char* name, short path);
/* Loads the file of the Settings folder as messages. A non-zero path returns 0 at once;
   -1 (or the Settings folder's error) when nothing could be read. */
KIV_EXPORT short textpreferences_read(const char* name, short path, short fallback);
/* The named sub-folder of the folder, created when missing and create is set; 0 or -1. */
KIV_EXPORT short preferences_subpath(const char* name, short path, short create, short* out);

KIV_END_C

#endif
