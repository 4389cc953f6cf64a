/* Path ids and path names: folders named by small negative ids, and the text forms a file's
   location can take (absolute 'root:/a/b', boot '/a/b', relative './a', named roots). */
#ifndef KIV_PATH_H
#define KIV_PATH_H

#include "kiv/types.h"

KIV_BEGIN_C

/* Size of every path-name buffer: at most 2,047 bytes of text and the terminating zero. */
#define MAX_PATH_CHARS 2048
/* Size of a file-name buffer. */
#define MAX_FILENAME_CHARS 2048

/* Path styles: the separator a name is written with. */
enum {
    PATH_STYLE_DEFAULT = 0,
    PATH_STYLE_NATIVE = 1,
    PATH_STYLE_COLON = 2,
    PATH_STYLE_SLASH = 3,
    PATH_STYLE_BACKSLASH = 4
};

/* Path types: the form a name is converted into (and the form a name is recognised as). */
enum {
    PATH_TYPE_IGNORE = 0,
    PATH_TYPE_ABSOLUTE = 1,
    PATH_TYPE_RELATIVE = 2,
    PATH_TYPE_BOOT = 3,
    PATH_TYPE_Q52 = 4,
    PATH_TYPE_PATH = 5,
    PATH_TYPE_DESKTOP = 6,
    PATH_TYPE_TILDE = 7,
    PATH_TYPE_TEMPFOLDER = 8,
    PATH_TYPE_USERKIV = 9,
    PATH_TYPE_DATABASE = 10,
    PATH_TYPE_PLUGININFO = 11,
    PATH_TYPE_PACKAGE = 12,
    PATH_TYPE_PROJECT = 13,
    PATH_TYPE_PATCHER = 14
};

/* A reference to a file or folder: its device and inode, its birth time in nanoseconds (0 where
   the file system keeps none; it tells an item from a later one given the same inode), and the
   real path it was found at. */
typedef struct t_fsref {
    uint64_t dev;
    uint64_t ino;
    uint64_t born;
    char path[MAX_PATH_CHARS];
} t_fsref;

/* ---- path names ---- */

/* Converts src into the form type written in the style, into dst (MAX_PATH_CHARS bytes).
   0, or -1 with dst empty. Type 10 always answers 0. */
KIV_EXPORT short path_nameconform(const char* src, char* dst, long style, long type);
/* Collapses "." and ".." components in place; sep divides the components. 0; -1 when a ".."
   climbs above the first component (the volume, "/", "." or "~"): the name is then emptied. */
KIV_EXPORT short path_normalize(char* name, char sep);
/* 3 slash, 4 backslash, 2 colon style by the first separators; -1 without "/" or ":". */
KIV_EXPORT short path_getstyle(const char* name);
/* The first separator of the name ('/' for ":/"), or 0. */
KIV_EXPORT char path_getseparator(const char* name);
/* The last component of the name (a trailing separator ignored) into out. */
KIV_EXPORT void path_lastname(const char* name, char* out);
/* Splits the name at its last separator into folder and last (a trailing one ignored). */
KIV_EXPORT void path_splitnames(const char* name, char* folder, char* last);
/* Escapes "/", ":" and "\\" of a plug-in name as "&#47;", "&#58;", "&#92;"; and back. */
KIV_EXPORT void path_sanitizeplugname(const char* in, char* out);
KIV_EXPORT void path_desanitizeplugname(const char* in, char* out);
/* The base name of the user's product folder ("Kiv 8"), and of the previous version's. */
KIV_EXPORT const char* path_userkivfolderbasename(void);
KIV_EXPORT const char* path_userkivfolderbasename_previousversion(void);
/* True when the name starts with ":" (kind 1) or "./" or ".\\" (kind 2); the kind (0 when
   false) is stored when kind is given. */
KIV_EXPORT short path_nameisrelative(const char* name, short* kind);

/* ---- path ids ---- */

/* Path 0 stands for the head of the default list; these fail with -1 when it is empty, and
   for a collective volume (a positive id). */

/* The id of the named sub-folder of the folder. */
KIV_EXPORT short path_getpath(short path, const char* name, short* outpath);
/* The folder's own name, and the id of the folder holding it (when parent is given; 0 for
   the root). */
KIV_EXPORT short path_getname(short path, char* name, short* parent);
/* The folder's reference, or with a file name the reference of that item (links followed). */
KIV_EXPORT short path_tofsref(short path, const char* filename, t_fsref* ref);
/* The id of the folder the reference names; 0 when it names no folder (any more). */
KIV_EXPORT short path_fromfsref(const t_fsref* ref);
/* The folder's modification date in seconds since 1904. */
KIV_EXPORT short path_getmoddate(short path, t_ptr_uint* date);
/* Non-zero when the named item exists: in the folder; for path 0 when the name is itself a
   path name; for a collective volume when its collective has the entry. */
KIV_EXPORT short path_exists(short path, const char* name);
/* The absolute name the item would have in the folder; with check set the item must exist. */
KIV_EXPORT short path_topotentialname(short path, const char* name, char* out, short check);
/* The head of the default list, or 0. */
KIV_EXPORT short path_getdefault(void);
/* The folder that holds the application; the support folder (0 while unknown). */
KIV_EXPORT short path_getapppath(void);
KIV_EXPORT short path_getsupportpath(void);
/* Sends the object bound to the receiver name a message whose selector is the application
   folder's absolute name ending in "/". */
KIV_EXPORT void path_sendapppath(symbol* receiver);

KIV_END_C

#endif
