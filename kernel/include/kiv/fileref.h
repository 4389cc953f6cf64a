/* File references (one file or folder found on disk, with its kind, type, dates and size),
   folder iteration, and the conversions between a path id with a file name and a full path
   name. */
#ifndef KIV_FILEREF_H
#define KIV_FILEREF_H

#include "kiv/path.h"
#include "kiv/sysfile.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* File reference flags. */
enum {
    FILEREF_FOLDER = 1,
    FILEREF_PACKAGE = 2,   /* a folder shown as one file */
    FILEREF_TYPEKNOWN = 4  /* the type field is final */
};

/* Package states. */
enum { FILEREF_PACKAGE_UNKNOWN = 0, FILEREF_PACKAGE_YES = 1, FILEREF_PACKAGE_NO = 2 };

typedef struct t_fileref {
    uint32_t flags;
    /* Path id of the folder that holds the item; 0 until known. */
    short folder;
    t_fsref ref;
    /* The item's last name, or null. */
    symbol* name;
    /* Four-character codes; "fold" for a folder that is no package. */
    uint32_t type;
    uint32_t creator;
    uint32_t package;
    /* Seconds since 1904-01-01; 0 when not read. */
    uint64_t created;
    uint64_t modified;
    uint64_t accessed;
    uint64_t size;
} t_fileref;

/* Seconds between 1904-01-01 and 1970-01-01. */
#define FILEREF_1904_TO_1970 2082844800ull

/* The reference of filename in the folder (path 0: filename is a full path name), links
   followed. 0, or -1 for a missing item or a collective volume. */
KIV_EXPORT short fileref_frompath(t_fileref* ref, short path, const char* filename);
/* Whether the item is a package; the answer is recorded in the reference. */
KIV_EXPORT short fileref_ispackage(t_fileref* ref);
/* The item's last name into out (MAX_FILENAME_CHARS); 0 (out untouched when unknown). */
KIV_EXPORT short fileref_getname(t_fileref* ref, char* out);
/* The item's type, recorded in the reference; sniff lets the lookup read the first bytes. */
KIV_EXPORT uint32_t fileref_getfiletype(t_fileref* ref, short sniff);
/* Fills whichever outputs are given (each cleared first). 0 or -1. */
KIV_EXPORT short fileref_getdatesandsize(t_fileref* ref, uint64_t* modified, uint64_t* accessed,
                                         uint64_t* created, uint64_t* size);

/* ---- conversions (path 0: the head of the default list) ---- */

/* The absolute name of an existing file or folder (an empty name: the folder). 0 or -1. */
KIV_EXPORT short path_topathname(short path, const char* filename, char* out);
/* Splits an existing item's path name into its folder's id and its name (empty for a
   folder). 0 or -1. */
KIV_EXPORT short path_frompathname(const char* name, short* path, char* filename);
/* As path_frompathname; when the item is missing, its folder must exist. 0 or -1. */
KIV_EXPORT short path_frompotentialpathname(const char* name, short* path, char* filename);
/* The existing item's native path as a new block of UTF-16 units (freed with
   sysmem_freeptr) and its length in units. 0 or -1. */
KIV_EXPORT short path_topotentialunicodename(short path, const char* filename, unsigned short** out,
                                             long* length);
/* path_frompathname (existing set) or path_frompotentialpathname of a UTF-16 name. */
KIV_EXPORT short path_fromunicodepathname(const unsigned short* name, short* path, char* filename,
                                          short existing);
/* The system path ('/a/b'; other volumes under '/Volumes/') the item would have; it need
   not exist. out holds MAX_PATH_CHARS bytes. 0 or -1. */
KIV_EXPORT short path_toabsolutesystempath(short path, const char* filename, char* out);
/* The native path of the item; with potential 0 it must exist. 0 or -1. */
KIV_EXPORT short path_toabsoluteplatformpath(short path, const char* filename, char* out, short potential);
/* For a collective volume: the id of the folder holding the collective file and its name.
   0, or -1 when no collective has the volume. */
KIV_EXPORT short path_collpathnamefrompath(short volume, short* path, char* out);
/* The name and folder id of the file an open handle reads. 0 or -1. */
KIV_EXPORT short path_infoforopensysfile(t_filehandle fh, char* filename, short* path);
/* The id of the named sub-folder (a package folder too). 0 or -1. */
KIV_EXPORT short path_getpath_pack(short path, const char* name, short* out);
/* The ids of the home and Desktop folders; 0 when unknown. */
KIV_EXPORT short path_userfolder(void);
KIV_EXPORT short path_desktopfolder(void);

/* ---- folder iteration ---- */

typedef struct t_folderstate t_folderstate;

/* Opening flags. */
enum {
    FOLDER_PACKAGE_AS_FOLDER = 1, /* a package stays a plain folder item */
    FOLDER_KEEP_LINKS = 4         /* symbolic links are given as themselves */
};
/* Taking flags of path_foldernextfile. */
enum {
    FOLDER_NEXT_PACKAGE_FOLD = 1, /* a package reports the type "fold" */
    FOLDER_NEXT_SNIFF = 2         /* the type lookup may read the file's first bytes */
};

/* Reads every item of the folder, in order of name ignoring case; null for a collective
   volume or a path id that names no folder. Close it with path_closefolder. */
KIV_EXPORT t_folderstate* path_openfolder_flags(short path, short flags);
KIV_EXPORT t_folderstate* path_openfolder(short path);
/* Takes the next item. 1, or 0 when there are no more. */
KIV_EXPORT short path_foldernextfileref(t_folderstate* state, t_fileref* ref, short flags);
/* Takes the next item's type and name (MAX_FILENAME_CHARS). 1, or 0 when there are no more. */
KIV_EXPORT short path_foldernextfile(t_folderstate* state, uint32_t* type, char* name, short flags);
KIV_EXPORT void path_closefolder(t_folderstate* state);

KIV_END_C

#endif
