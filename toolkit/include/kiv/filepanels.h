/* The native open and save panels for file-type lists. All run modally on the main thread. */
#ifndef KIV_FILEPANELS_H
#define KIV_FILEPANELS_H

#include "kiv/filetypelist.h"
#include "kiv/linklist.h"
#include "kiv/path.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* The list's wildcard patterns, "*.kivpat,*.kivhelp,*.txt", as a new kernel block. */
char* cocoa_utils_typelist_topatterns(const t_filetypelist* list);

/* 0 when an item was chosen (name, at least MAX_FILENAME_CHARS bytes, and *path its folder;
   *chosen, when given, the entry of the list the name matches), 1 when cancelled. With folders
   nonzero folders are chosen instead of files. */
long cocoa_utils_openfiledialog_filetypelist(const char* title, short start, char* name, short* path,
                                             t_filetypelist_entry* chosen, const t_filetypelist* list, long folders);
/* The same for an array of types; *type (when given) gets the chosen entry's type, 0 for a suffix. */
long cocoa_utils_openfiledialog(const char* title, short start, char* name, short* path, t_fourcc* type,
                                const t_fourcc* types, short count, long folders);
/* 0 when a file name was confirmed (name, *path, *chosen), -1 when cancelled. The prompt, the
   message and the automatic-extension flag are not used: the chosen format's extension is
   always applied. */
long cocoa_utils_savedialog_filetypelist(void* view, char* name, short* path, t_filetypelist_entry* chosen,
                                         const t_filetypelist* list, short start, const char* default_name,
                                         const char* prompt, const char* message, long autoextension);

/* One chosen item of the panel for several items: its folder, its name and its type ('fold' and
   an empty name for a folder). */
typedef struct _filepanel_item {
    short path;
    char name[MAX_FILENAME_CHARS];
    t_fourcc type;
} t_filepanel_item;

/* The open panel for several items; options 1 files, 2 folders, 4 several at once. 0 when
   chosen: *list a new read-only list that owns its items; 1 when cancelled (*list null). */
long cocoa_utils_openmultiplefiledialog(const char* title, short start, t_linklist** list, long unused,
                                        const t_fourcc* types, short count, long options);

KIV_END_C

#endif
