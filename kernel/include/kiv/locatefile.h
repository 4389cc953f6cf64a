/* File lookup: a name and a list of acceptable types give the folder that holds the file,
   its type and the name it was found under. Where a name is looked for, in order: a path
   name as such; the open collectives; the folder of the patcher being loaded and the
   default list; the path cache; with slow-but-complete searching on, every folder of the
   search list. Names without a suffix are tried with the suffixes of the listed types. */
#ifndef KIV_LOCATEFILE_H
#define KIV_LOCATEFILE_H

#include "kiv/fileformat.h"
#include "kiv/path.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* Flags of locatefile_extended_flags. */
enum {
    LOCATEFILE_NOCOLLECTIVES = 1,   /* do not look in collectives */
    LOCATEFILE_COLLECTIVEONLY = 2,  /* as in exclusive collective mode */
    LOCATEFILE_NODEFAULTPATH = 8    /* skip the loading patcher's folder and the default list */
};

/* name: a buffer of MAX_FILENAME_CHARS bytes, holding on success the name the file was found
   under. 0 when found, non-zero otherwise (the name then as given). While the current event
   has a project, the project does the whole lookup. */
KIV_EXPORT short locatefile_extended(char* name, short* outpath, t_fourcc* outtype, const t_fourcc* types,
                                     short numtypes);
short locatefile_extended_flags(char* name, short* outpath, t_fourcc* outtype, const t_fourcc* types,
                                short numtypes, long flags);
/* The kernel's own search, never handed to the current event's project. */
short locatefile_extended_flags_internal(char* name, short* outpath, t_fourcc* outtype, const t_fourcc* types,
                                         short numtypes, long flags);
/* Older entry points. locatefile: a patcher file ('kivb' sets *binary). locatefiletype: one
   type and creator (0: any). locatefilelist: the default and search lists only. */
KIV_EXPORT short locatefile(const char* name, short* outpath, short* binary);
KIV_EXPORT short locatefiletype(const char* name, short* outpath, t_fourcc type, t_fourcc creator);
KIV_EXPORT short locatefilelist(char* name, short* outpath, t_fourcc* outtype, const t_fourcc* types,
                                short numtypes);
/* A file of any type by name or by path name. 0 or 1. */
KIV_EXPORT short locateanyfile(const char* name, char* outname, short* outpath);
/* One folder (or collective volume): 0 with *outpath and *outtype when the name is there and
   passes the list and creator; with resolve a link answers its target's folder and name. */
KIV_EXPORT short path_findfile(char* name, short path, short* outpath, t_fourcc* outtype, const t_fourcc* types,
                               t_fourcc creator, short numtypes, short resolve);
/* The folder that really holds the named item (a link's target's folder; the name becomes the
   target's). For a folder the name becomes empty and *outpath is that folder. 0 or -1. */
KIV_EXPORT short path_resolvefile(char* name, short path, short* outpath);
/* The default list with suffixes; 0 or -1. */
KIV_EXPORT short path_locatefile_defaultsearchpath(char* name, short* outpath, t_fourcc* outtype,
                                                   const t_fourcc* types, short numtypes);

/* Lookup settings. */
KIV_EXPORT void locatefile_setcollectiveexclusive(long on);
KIV_EXPORT long locatefile_getcollectiveexclusive(void);
/* The "useslowbutcompletesearching" message. */
KIV_EXPORT void locatefile_setslowbutcomplete(long on);
/* The "getenablepathcache" answer; "enablepathcache" changes nothing. */
KIV_EXPORT long locatefile_getenablepathcache(void);

KIV_END_C

#endif
