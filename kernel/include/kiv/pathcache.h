/* The path cache: every file of a set of folders kept in memory under its name and its base
   name (the name without its type's suffix), each folder watched for changes, so that a file
   of a given name and one of given types is found with a few table probes. The main cache
   covers the search list. */
#ifndef KIV_PATHCACHE_H
#define KIV_PATHCACHE_H

#include "kiv/atomarray.h"
#include "kiv/fileformat.h"
#include "kiv/linklist.h"
#include "kiv/types.h"

KIV_BEGIN_C

typedef struct _pathcache_fast t_pathcache_fast;
/* Called when a watched folder of the cache changed, with the callback's data. */
typedef void (*t_pathcache_folderchanged_fn)(void* data, short path);

/* A new, empty cache with tables of that many slots (101 for 0 or less); null on failure. */
KIV_EXPORT t_pathcache_fast* pathcache_fast_new(long slots);
KIV_EXPORT void pathcache_fast_free(t_pathcache_fast* cache);
/* The slot count of the cache's tables. */
KIV_EXPORT long pathcache_fast_slots(const t_pathcache_fast* cache);
/* The numbers of folders, of distinct names and of distinct base names. */
KIV_EXPORT void pathcache_fast_counts(const t_pathcache_fast* cache, long* folders, long* files, long* basenames);
KIV_EXPORT void pathcache_fast_setfolderchangedcallback(t_pathcache_fast* cache, t_pathcache_folderchanged_fn fn,
                                                        void* data);
/* Enters the folder and every item in it, and watches it. 0, or -1 when the folder is
   filtered out or cannot be read. */
KIV_EXPORT short pathcache_fast_addfolder(t_pathcache_fast* cache, short path);
/* Enters a single file without its folder. 0 or -1. */
KIV_EXPORT short pathcache_fast_addfile(t_pathcache_fast* cache, const char* name, short path, t_fourcc type);
KIV_EXPORT void pathcache_fast_removefolder(t_pathcache_fast* cache, short path);
/* Removes a single file: with a path, the lower-cased name entered from that folder; with
   path 0, the file the name is found as. 0 or -1. */
KIV_EXPORT short pathcache_fast_removefileinfolder(t_pathcache_fast* cache, const char* name, short path);
/* Looks the name up. A name without a suffix of the listed types is matched by base name,
   the earliest listed type winning and a file named exactly so winning over all; otherwise
   by full name. name (512 bytes at least) receives the name as on disk, path the folder and
   type the file's type. 0 when found, else -1. */
KIV_EXPORT short pathcache_fast_locatefile(t_pathcache_fast* cache, char* name, short* path, t_fourcc* type,
                                           const t_fourcc* types, short count);
KIV_EXPORT short pathcache_fast_containsfolder(t_pathcache_fast* cache, short path);
/* A new list of the cache's folders (path ids stored as values, not owned). */
KIV_EXPORT t_linklist* pathcache_fast_getpaths(t_pathcache_fast* cache);
/* Posts the other folders holding a file of that name (the main cache only). */
KIV_EXPORT void pathcache_fast_post_duplicates(t_pathcache_fast* cache, const char* name);
/* Posts the cache's contents to the system console. */
KIV_EXPORT void pathcache_fast_dump(t_pathcache_fast* cache);
/* The MD5 digest (32 hex characters, a new kernel block in *out) of the folder's file list.
   0; -1 when the folder is not in the cache or holds no file. */
KIV_EXPORT short pathcache_fast_foldersignature(t_pathcache_fast* cache, short path, char** out);

/* ---- the main cache over the search list ---- */

/* Builds the main cache over the search list (997 slots), replacing one that exists. Nothing
   while the cache setting is off. */
KIV_EXPORT void path_buildcache(void);
/* Frees the main cache. */
KIV_EXPORT void path_freecache(void);
KIV_EXPORT t_pathcache_fast* path_getcache(void);
/* The main cache's folder-changed callback. */
void path_pathcache_notifyfolderchanged(void* data, short path);
/* The "dumppathcache" message. */
KIV_EXPORT void path_dumppathcache(void);
/* 1 when the folder is a folder of the main cache. */
KIV_EXPORT short path_insearchpath(short path);
/* Whether a folder's files may be added on their own: not for a folder of the main cache,
   one inside the user's or the system's product folder, or one in a project folder. */
KIV_EXPORT short path_canaddpath(short path);
/* Adds a single file (a path name) to the main cache on its own and records it as a user
   entry of the file database; removes it and forgets the entry. 0 or -1. */
KIV_EXPORT short path_addfile(const char* name);
KIV_EXPORT short path_removefile(const char* name);
/* The same for every symbol of the array (adds inside one database transaction, the flag
   handed to it). How many were added; path_removefiles answers 0. */
KIV_EXPORT long path_addfiles(t_atomarray* names, long flag);
KIV_EXPORT long path_removefiles(t_atomarray* names, long flag);
/* Adds each named folder to the search path with its sub-folders ("setsearchpath" with the
   folder's last name as label), passing over folders that cannot be added. How many were
   added; 0 without a main cache. */
KIV_EXPORT long path_addfolders(t_atomarray* names);
/* 1 when the file database records the name as a user entry. */
KIV_EXPORT short path_file_inpreferences(const char* name);

KIV_END_C

#endif
