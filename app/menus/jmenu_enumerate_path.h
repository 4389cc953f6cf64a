/* Menus filled from a folder or a callback as enumerated items of a command, the records
   that map a chosen item back to its file, and folder watchers that fill the command's menus
   again when the folder changes. Main thread only. */
#ifndef KIV_JMENU_ENUMERATE_PATH_H
#define KIV_JMENU_ENUMERATE_PATH_H

#include "kiv/hashtab.h"
#include "kiv/types.h"
#include "menus/jmenu.h"

KIV_BEGIN_C

/* A file behind an item: its type, name, folder and an extra pointer (null for files). */
typedef struct _jenum t_jenum;
typedef struct _jmenu_pathwatcher t_jmenu_pathwatcher;

/* Nonzero: leave the entry out. */
typedef long (*t_jmenu_filefilter)(unsigned int type, const char* name, short path);
/* Called with 0, 1, ...: nonzero while it wrote another item's text (at most 512 bytes). */
typedef long (*t_jmenu_datafn)(long index, long arg, char* text, void** ptr);

/* Registers the record and watcher classes (jmenu_init does). */
void jmenu_enumerate_initclass(void);

KIV_EXPORT t_jenum* jenum_new(unsigned int type, const char* name, short path, void* extra);

/* Flags: 1 sub-folders holding entries become submenus, 2 names without their registered
   suffix, 4 names followed by "...", 8 keep the command's earlier items. typemask: the
   typelist_make groups (0: every type). With a table, each item's record is stored under its
   command id (the table owns the records). Names beginning with "." are never listed. */
KIV_EXPORT t_kiv_err jmenu_enumerate_path(t_jmenuobj* menu, t_jcommand* cmd, short path, long flags,
                                          t_jmenu_filefilter filter, long typemask, t_hashtab* table,
                                          const char* suffix);
KIV_EXPORT t_kiv_err jmenu_enumerate_path_ext(t_jmenuobj* menu, t_jcommand* cmd, short path, long flags,
                                              t_jmenu_filefilter filter, t_jmenu_filefilter folderfilter,
                                              long typemask, t_hashtab* table, const char* suffix);
/* Replaces the command's items with the callback's; with a table, each ptr is stored under
   its item's id. */
KIV_EXPORT t_kiv_err jmenu_enumerate_data(t_jmenuobj* menu, t_jcommand* cmd, void* ignored, t_jmenu_datafn fn,
                                          long arg, t_hashtab* table);
/* The file behind an item id (name: MAX_FILENAME_CHARS); the table's error when unknown. */
KIV_EXPORT t_kiv_err jmenu_enumerate_getfile(t_hashtab* table, long id, unsigned int* type, char* name, short* path,
                                             void** extra);
/* The first record of that file name; -1 when none. */
KIV_EXPORT t_kiv_err jmenu_enumerate_getfilebyname(t_hashtab* table, symbol* filename, unsigned int* type,
                                                   char* name, short* path, void** extra);

/* A watcher of the folder for the command, started and kept by the command. */
KIV_EXPORT t_kiv_err jcommand_watchpath(t_jcommand* cmd, short path, void* data);
KIV_EXPORT long jcommand_iswatchingpath(t_jcommand* cmd, short path);
/* A watcher not attached to the command (not started); freeing it frees its file watcher. */
KIV_EXPORT t_jmenu_pathwatcher* jmenu_pathwatcher_new(t_jcommand* cmd, short path, void* data);
KIV_EXPORT void jmenu_pathwatcher_free(t_jmenu_pathwatcher* x);
/* Unless updates are suspended: the command's items are made again in every menu it
   enumerates into. */
KIV_EXPORT void jmenu_pathwatcher_filechanged(t_jmenu_pathwatcher* x);

KIV_END_C

#endif
