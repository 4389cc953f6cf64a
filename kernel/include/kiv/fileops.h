/* File and folder operations on items named by a path id and a name: opening and creating
   files, copying, moving, renaming and deleting files and folders, the program's private
   temporary folder; and the platform utilities they rest on. Errors are errno values unless
   a comment says otherwise. */
#ifndef KIV_FILEOPS_H
#define KIV_FILEOPS_H

#include "kiv/path.h"
#include "kiv/sysfile.h"
#include "kiv/types.h"

KIV_BEGIN_C

struct _atomarray;

/* Returned when a file cannot be created or written for lack of permission. */
#define FILEOPS_ERR_READONLY (-5000)

/* Permissions of opened files. */
enum { PATH_READ_PERM = 1, PATH_WRITE_PERM = 2, PATH_RW_PERM = 3 };

/* ---- platform utilities ---- */

/* The user's data folder ($XDG_DATA_HOME, else ~/.local/share) as a path id, created when
   missing; 0 when it cannot be had. */
KIV_EXPORT void cocoa_utils_appsupportfolderpath(short* path);
/* The first folder of $XDG_DATA_DIRS (else /usr/local/share); unchanged when it is missing. */
KIV_EXPORT void cocoa_utils_usersharedfolderpath(short* path);
/* Deletes the folder name in path with everything in it: 0; 1 when nothing is there or the
   name cannot be formed; else the error. */
KIV_EXPORT short cocoa_utils_path_deletefolder(short path, const char* name);
/* Copies (move 0) or moves the folder path to name in the folder dest, replacing what is
   there; with names, items whose path below the copied folder contains one of the symbols
   are left out. A destination equal to, inside or holding the source is refused with -1.
   0 with *newpath the destination's id; 1 when a name cannot be formed; else the error. */
KIV_EXPORT short cocoa_utils_path_copyfolder(short path, short dest, const char* name, short* newpath,
                                             struct _atomarray* names, long move);
/* Copies (copy non-zero) or moves one file between system paths, replacing a file at the
   destination; a folder there is refused with -1. 0 when both name the same file. */
KIV_EXPORT long cocoa_utils_copymovefile(const char* src, const char* dst, long copy);
KIV_EXPORT long cocoa_utils_copyfile(const char* src, const char* dst);
KIV_EXPORT long cocoa_utils_movefile(const char* src, const char* dst);
/* Removes the extended attribute from the item and, for a folder, from everything below it
   (links not followed; a missing attribute is no error). 0, or -1 when the item is missing. */
KIV_EXPORT long cocoa_utils_removexattr(short path, const char* name, const char* attribute);
/* The first day of the week of the user's locale: 1 Sunday, 2 Monday, ... 7. */
KIV_EXPORT long cocoa_utils_getfirstweekday(void);

/* ---- opening and creating files ---- */

/* Opens the file with the permission. Path 0 also takes a path name as the name. 0, or -1
   with *fh null. */
KIV_EXPORT short path_opensysfile(const char* name, short path, t_filehandle* fh, short perm);
/* Opens the file for reading and writing, creating it when missing (an existing file is not
   truncated). Path 0 or the default path take a path name as the name. 0, -1, the error,
   or FILEOPS_ERR_READONLY. */
KIV_EXPORT short path_createsysfile(const char* name, short path, t_uint32 type, t_filehandle* fh);
/* While it names an existing file, files created take its dates. A null or empty name
   clears it. */
KIV_EXPORT void path_setexistingfile(const char* name, short path);

/* ---- folders ---- */

/* Creates the sub-folder (an existing one is kept); its id in *newpath. 0 or -1. */
KIV_EXPORT short path_createfolder(short path, const char* name, short* newpath);
/* As path_createfolder; with overwrite an existing folder is deleted and made anew. */
KIV_EXPORT short path_docreatefolder(short path, const char* name, short* newpath, long overwrite);
KIV_EXPORT short path_createnewfolder(short path, const char* name, short* newpath);
/* Deletes the folder with everything in it and drops its links; 0, or non-zero. */
KIV_EXPORT short path_deletefolder(short path, const char* name);
/* Copies the folder src into dest under name. recursive copies sub-folders; merge keeps
   what the destination holds; items named exactly as one of the exclusions are left out. */
KIV_EXPORT short path_do_copyfolder(short src, short dest, const char* name, long recursive, short* newpath,
                                    long merge, struct _atomarray* exclusions);
KIV_EXPORT short path_copyfolder(short src, short dest, const char* name, long recursive, short* newpath);
KIV_EXPORT short path_mergefolder(short src, short dest, const char* name, long recursive, short* newpath);
KIV_EXPORT short path_movefolder(short src, short dest, const char* name, short* newpath);

/* ---- files ---- */

/* Copies or moves the file name of src to newname in dest (a file there is replaced). 0 or
   -1; the same folder and name do nothing. */
KIV_EXPORT short path_copyfile(short src, const char* name, short dest, const char* newname);
KIV_EXPORT short path_movefile(short src, const char* name, short dest, const char* newname);
/* Renames the item (a link itself, not its target); -1 when newname exists. 0 or -1. */
KIV_EXPORT short path_renamefile(const char* name, short path, const char* newname);
/* Deletes the item (a link itself, not its target). 0 or -1. */
KIV_EXPORT short path_deletefile(const char* name, short path);
/* Replaces the contents of dst by those of src, both in path; dst keeps its old contents
   unless the whole copy succeeded. 0 or an error. */
KIV_EXPORT short path_overwritefile(const char* src, short path, const char* dst, t_uint32 type);

/* ---- temporary files ---- */

/* The temporary folder's id (prepared on first use); 0 when it cannot be had. */
KIV_EXPORT short path_tempfolder(void);
/* A name unique in this run with the suffix of name, in the temporary folder. 0 or -1. */
KIV_EXPORT short path_tempfilename(const char* name, char* outname, short* outpath);
/* Copies the file into the temporary folder under a unique name kept for deletion at
   shutdown. 0 or -1; *outpath is set in every case. */
KIV_EXPORT short path_copytotempfile(short path, const char* name, short* outpath, char* outname);
/* Deletes the recorded temporary files and releases the temporary folder's lock. */
KIV_EXPORT void path_deletetempfiles(void);

KIV_END_C

#endif
