/* What the kernel knows of a file named by a path id and a name: its type and kind, its
   dates and size, whether it names a folder; and the resource-fork calls, which find no
   resource fork on this platform. Path 0 is the head of the default list (a name holding a
   separator then stands for itself); a collective volume (a positive id) answers -1. */
#ifndef KIV_FILEINFO_H
#define KIV_FILEINFO_H

#include "kiv/fileformat.h"
#include "kiv/sysfile.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* File information flags. */
enum {
    PATH_FILEINFO_ALIAS = 1,  /* the name is a symbolic link to a file (type: the target's) */
    PATH_FILEINFO_FOLDER = 2,
    PATH_FILEINFO_PACKAGE = 4 /* a folder shown as one file */
};

typedef struct t_fileinfo {
    t_fourcc type;    /* 0 when none is known; 'fold' for a plain folder */
    t_fourcc creator; /* always 0 here */
    t_int32 flags;
} t_fileinfo;

/* Fills info for the item (links followed). With a type list (count not 0) the registry
   answers the type, its sniffers trying only the listed types; sniff lets the lookup read
   the file's first bytes. 0, or -1 when the item is missing. */
KIV_EXPORT short path_extendedfileinfo(const char* name, short path, t_fileinfo* info, const t_fourcc* types,
                                       short count, short sniff);
/* path_extendedfileinfo without a type list and without sniffing. */
KIV_EXPORT short path_fileinfo(const char* name, short path, t_fileinfo* info);
/* The item must exist: 0, else -1. Type and creator have no place on this platform's files
   (the registry answers the type), so nothing is written. */
KIV_EXPORT short path_setfileinfo(const char* name, short path, const t_fileinfo* info);
/* The type with the list 'kivb', 'TEXT', 'WomX' and sniffing on, into *type (0 when
   none); the result of path_extendedfileinfo. */
KIV_EXPORT short path_getkivfiletype(const char* name, short path, t_fourcc* type);
/* The registry's type for the name by its suffix (no sniffing): 0 when one was found, 1
   otherwise; -1 for a collective volume. */
KIV_EXPORT short getfiletype(const char* name, short path, t_fourcc* type);

/* ---- dates and size; dates are seconds since 1904-01-01 ---- */

/* Fills each output given: creation, content modification and access dates and the data
   size. 0, or -1 with every given output 0. */
KIV_EXPORT short path_getfiledatesandsize(const char* name, short path, t_ptr_uint* created,
                                          t_ptr_uint* modified, t_ptr_uint* accessed, t_ptr_uint* size);
KIV_EXPORT short path_getfilemoddate(const char* name, short path, t_ptr_uint* date);
KIV_EXPORT short path_getfilecreationdate(const char* name, short path, t_ptr_uint* date);
KIV_EXPORT short path_getfilesize(const char* name, short path, t_ptr_uint* size);
/* Sets the content modification date (the access date is kept). 0 or -1. */
KIV_EXPORT short path_setfilemoddate(const char* name, short path, t_ptr_uint date);

/* 1 when the item is a folder (links followed); with package set a package does not count.
   0 otherwise, also when the folder or the item cannot be found. */
KIV_EXPORT short path_namesfolder(short path, const char* name, short package);

/* ---- resource forks: files here have none ---- */

/* 0: no file of a folder is a resource file (nor is one of a collective volume yet). */
KIV_EXPORT short path_fileisresource(const char* name, short path);
/* -1 with *fh null: there is no resource fork to open or create. */
KIV_EXPORT short path_openressysfile(const char* name, short path, t_filehandle* fh, short perm);
KIV_EXPORT short path_createressysfile(const char* name, short path, t_uint32 type, t_filehandle* fh);
/* -1 with *refnum 0. */
KIV_EXPORT short path_openresfile(const char* name, short path, short* refnum, short perm);

KIV_END_C

#endif
