/* Collectives: single-file archives of patchers, externals and other files. An open
   collective is a read-only volume: it gets a positive path id (its volume, from 10 up) under
   which its entries are found, typed and opened like files.

   File layout (every number big-endian): a 16-byte header (tag 'qv@c', size 16, the 64-bit
   offset of the directory), the entries' bytes back to back, then the directory: a chunk
   'dlst' holding one 'dire' chunk per entry, each holding field chunks. A chunk is a tag,
   a 32-bit size that counts its own 8 bytes, and its content. */
#ifndef KIV_COLLECTIVE_H
#define KIV_COLLECTIVE_H

#include "kiv/fileformat.h"
#include "kiv/sysfile.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* Entry flags. */
enum {
    XPCOLL_FLAG_LOADATOPEN = 0x1, /* 'JSON', 'TEXT' or 'kivb' loaded when opened with loading */
    XPCOLL_FLAG_HIDDEN = 0x2,     /* never answers a lookup */
    XPCOLL_FLAG_RESFORK = 0x4,    /* entry of a resource-fork collective */
    XPCOLL_FLAG_EXTRACT = 0x8,    /* written to the collective's temporary folder at open */
    XPCOLL_FLAG_MAIN = 0x10,      /* answers a lookup that gives no name */
    XPCOLL_FLAG_LOWPRIORITY = 0x20, /* a file of the same name elsewhere is preferred */
    XPCOLL_FLAG_NOMERGE = 0x40    /* never merged back to disk */
};

/* The folder path of a collective held in memory. */
#define XPCOLL_MEMORY_PATH 0x7FFF
/* The first volume given out. */
#define XPCOLL_FIRST_VOLUME 10

typedef struct _xpcoll t_xpcoll;

/* One entry of a collective, owned by it. */
typedef struct _xpcentry {
    t_xpcoll* coll;
    symbol* key;          /* the file name lowered */
    t_uint32 offset;      /* of the data in the file */
    t_fourcc type;
    t_uint32 size;
    t_fourcc rsrctype;
    symbol* rsrcname;     /* or null */
    int64_t flags;        /* XPCOLL_FLAG_* */
    int64_t rsrcid;       /* low 16 bits */
    int64_t version;
    symbol* author;       /* or null */
    int64_t creator;      /* four characters */
    int64_t creatorversion;
    int64_t compression;
    int64_t checksum;
    symbol* reserved;     /* the empty symbol when absent */
    symbol* filename;     /* case kept; null when the entry has no name */
    int64_t moddate;      /* seconds since 1904; 0 unknown */
    int64_t diskpath;     /* merging state */
    int64_t diskmoddate;
    int64_t disksize;
    int64_t mergeaction;  /* 0 unknown, 1 nothing, 2 use the collective's, 3 keep the disk's */
} t_xpcentry;

/* ---- set-up ---- */

/* Volume counter, list of open collectives, the collective sniffer and the shared temporary
   folder; run once by the kernel's start-up. 0. */
KIV_EXPORT t_kiv_err xpcoll_init(void);
/* Makes the shared temporary folder: a new folder private to the user (mode 0700, owner
   checked) in $TMPDIR or /tmp, holding the marker file "oobo". Its path id, or 0 (posted). */
KIV_EXPORT short xpcoll_createtempfolder(void);
/* The shared temporary folder's path id, 0 when none. */
KIV_EXPORT short xpcoll_sharedtempfolder(void);
/* Switches the directory reader's console trace on or off. */
KIV_EXPORT void xpcoll_setdebug(long on);
/* The "cantclosetoplevelpatchers" option handed to "frontcoll" in standalone programs. */
KIV_EXPORT void xpcoll_setcantclosetoplevel(long on);

/* What collectives need of the patcher and external layers. A null hook answers its default. */
typedef struct _xpcoll_hooks {
    /* Loads the file from the path as a document of the type; the object, or null. Default:
       nothing loaded. */
    void* (*fileload_type)(const char* name, short path, t_fourcc type);
    /* Loads the class from the external bundle folder bundle (in the folder path). 0 when
       loaded. Default: the external loader (external_load). */
    t_kiv_err (*external_load)(const char* bundle, short path, symbol* classname);
    /* Unpacks the zip archive at the absolute system path zip into the folder dest. 0 when
       done. Default: the "kivzlib" class of "nobox" is sent "unzip" with both paths; without
       the class, -1. */
    t_kiv_err (*unzip)(const char* zip, const char* dest);
    /* Asks the user a question with two choices (the message above the question); 1 for the
       first choice, 2 for the second. Default: 1, the first choice. */
    long (*ask)(const char* message, const char* question, long flags);
} t_xpcoll_hooks;
/* Installs the hooks (null: every default); the caller keeps the record alive. */
KIV_EXPORT void xpcoll_sethooks(const t_xpcoll_hooks* hooks);

/* ---- opening and closing ---- */

/* Opens the collective file (type 'qv@c'; resource-fork collectives are not readable here).
   With load set, runs its start-up entries (load argument and data are kept). Null with the
   error posted. */
KIV_EXPORT t_xpcoll* xpcoll_open(const char* name, short path, t_fourcc type, long load, t_atom_long loadarg,
                                 void* loaddata);
/* A collective over an open memory-backed handle, which it then owns. For a type other than
   'kivc', 'qv@c' and 'qvfr' the whole data is one entry named name with flag 0x1. */
KIV_EXPORT t_xpcoll* xpcoll_opensysfile(const char* name, t_fourcc type, t_filehandle fh, long load,
                                        t_atom_long loadarg, void* loaddata);
/* Copies the assets again and runs the load pass. */
KIV_EXPORT void xpcoll_load(t_xpcoll* x, t_atom_long loadarg, void* loaddata);
/* The open collective with an entry of the name; when none and both data and make are given,
   a memory collective holding the data as one entry of that name (freed 60 s after its last
   reference goes). */
KIV_EXPORT t_xpcoll* xpcoll_fromnameddata(t_handle data, long make, const char* name);
/* A new collective file for writing (volume 0: never found by searches); null on failure. */
t_xpcoll* xpcoll_newfile(const char* name, short path, short perm);
/* Reference counting: every open entry handle holds one. The count going from 1 to 0 frees
   the collective, or, for one made from data, arms its close clock (60 s). Further
   dereferences are ignored. */
KIV_EXPORT void xpcoll_reference(t_xpcoll* x);
KIV_EXPORT void xpcoll_dereference(t_xpcoll* x);
/* Frees the collective at once, whatever its count. */
KIV_EXPORT void xpcoll_free(t_xpcoll* x);
/* Receives every object the load pass loads (in place of "frontcoll"). */
typedef void (*t_xpcoll_client_fn)(void* client, t_xpcoll* x, void* loaded);
KIV_EXPORT void xpcoll_setclientcallback(t_xpcoll* x, void* client, t_xpcoll_client_fn fn);

/* ---- search: the entry point of file lookup ----
   A lookup asks xpcoll_filesearch before the search path. Rules: names compare without regard
   to ASCII case; a hidden entry (0x2) never answers; no name asks for the main entry (0x10);
   a found entry reports its low-priority flag (0x20) so that the caller may prefer a file of
   the same name found elsewhere; in a standalone program ('single_check') externals ('iLaX')
   are never found. Without a volume the collectives are asked in opening order, skipping one
   whose search flags have bit 0 set and one of volume 0 (made for writing). A name found in a
   collective's temporary folder answers with that folder's path id. */

/* 0 when found: *outpath the volume (or the temporary folder), *outtype the type,
   *lowpriority 1 or 0; -1 otherwise with the outputs untouched. */
KIV_EXPORT short xpcoll_filesearch(const char* name, short volume, short* outpath, t_fourcc* outtype,
                                   const t_fourcc* types, long count, short* lowpriority);
/* The type of the named entry (no name: the main entry) of the volume's collective when in the
   list (an empty list takes any type). 0 or -1. */
KIV_EXPORT short xpcoll_gettype(const char* name, short volume, const t_fourcc* types, long count,
                                t_fourcc* outtype);
/* Opens a file found through a collective: the entry's bytes, or the file of its temporary
   folder; the handle holds a reference to the collective. 0 or an error. */
KIV_EXPORT short xpcoll_openfile(const char* name, short volume, t_filehandle* fh, short perm);
/* While a patcher loads from a collective (an event context of kind 10 whose object's "vol"
   attribute is the volume): 0 when the name (or the name with a suffix of a wanted type,
   written back into name) is found there and not low priority; 1 otherwise. */
KIV_EXPORT short event_locatefile_collectiveload(char* name, short* outpath, t_fourcc* outtype,
                                                 const t_fourcc* types, long count);
/* Loads the class from the external entry name of the volume's collective. 0 or -1. */
KIV_EXPORT t_kiv_err xpcoll_extload(const char* name, symbol* classname, short volume);

KIV_EXPORT t_xpcoll* xpcoll_fromvolid(short volume);
KIV_EXPORT short xpcoll_getvol(t_xpcoll* x);
KIV_EXPORT short xpcoll_getpath(t_xpcoll* x);
KIV_EXPORT short xpcoll_gettemppath_forinstance(t_xpcoll* x);
KIV_EXPORT symbol* xpcoll_getname(t_xpcoll* x);
/* 0 with the collective's name copied (MAX_FILENAME_CHARS bytes), -1 when no such volume. */
KIV_EXPORT short xpcoll_voltoname(short volume, char* name);
/* 1 for a resource-fork collective, else 0. */
KIV_EXPORT short xpcoll_sourcetype(const char* name, short volume);
/* The entry of the name (no name: the main entry), or null. */
KIV_EXPORT t_xpcentry* xpcoll_getnamedentry(t_xpcoll* x, const char* name);
/* The entries in directory order; *count set. */
KIV_EXPORT t_xpcentry** xpcoll_getentries(t_xpcoll* x, long* count);
/* Search flags: bit 0 keeps the collective out of searches that give no volume. */
KIV_EXPORT void xpcoll_setsearchflags(t_xpcoll* x, int64_t flags);

/* ---- writing ----
   A collective is written in one pass: a header, each entry's bytes as it is added, then the
   directory. The file is written beside its name and takes the name only when the directory
   is written, so a failed write keeps the file that was there. */

/* Creates the file name in the folder path (type 'qv@c') and begins writing it; 0, or -1
   with "%s: can't create file error %d" posted. */
KIV_EXPORT short xpcoll_beginwrite(const char* name, short path, t_xpcoll** out);
/* Begins writing into the open file handle (emptied first), which the collective then owns.
   0 or -1. */
KIV_EXPORT short xpcoll_beginwritetofilehandle(const char* name, short path, t_filehandle fh, t_xpcoll** out);
/* Appends the handle's bytes and adds an entry for them; an entry with a resource type is
   hidden. The entry, or null when nothing could be added. */
KIV_EXPORT t_xpcentry* xpcoll_addhandle(t_xpcoll* x, t_handle data, const char* name, t_fourcc type,
                                        t_fourcc rsrctype, long rsrcid, int64_t flags, int64_t moddate);
/* Appends the whole content of the open file and adds an entry for it. The entry or null. */
KIV_EXPORT t_xpcentry* xpcoll_addfilehandle(t_xpcoll* x, const char* name, t_filehandle fh, t_fourcc type,
                                            int64_t moddate, int64_t flags);
/* Writes the directory, closes the file and gives it its name. The record stays with its
   owner, who frees it. 0 or -1 (the file then keeps its old content, if any). */
KIV_EXPORT t_kiv_err xpcoll_endwrite(t_xpcoll* x);

/* ---- merging: writing the entries back to a folder on disk ----
   Every entry carries a merge action: 1 nothing to do, 2 write the collective's file, 3 keep
   the disk file (the collective's copy goes only to the discarded-files folder), 0 unknown.
   An entry conflicts when a disk file of its name was found whose time differs from the
   entry's, or (not for externals) whose size does. */

enum {
    XPCOLL_MERGE_NOTHING = 1,
    XPCOLL_MERGE_USECOLLECTIVE = 2,
    XPCOLL_MERGE_USEDISK = 3
};
/* Merge flags. */
enum {
    XPCOLL_MERGE_MAIN = 0x1,       /* also merge the main entry */
    XPCOLL_MERGE_INSIDEDEST = 0x2, /* write into the destination folder, except over disk files
                                      already inside it */
    XPCOLL_MERGE_NONAME = 0x4      /* the merge is named with the empty symbol */
};
/* Answer bits of xpcoll_initmerge. */
enum {
    XPCOLL_INITMERGE_LOWPRIORITY = 0x1,   /* a low-priority entry takes part */
    XPCOLL_INITMERGE_LOWMISSING = 0x2     /* such an entry has no file on disk */
};

/* Looks each entry's file up on the search path (never in collectives) and chooses its
   action. A choice made by the user survives while the disk file keeps its time and size.
   The project of the current event is asked "filewantsglobal" (file name symbol; non-zero:
   keep the disk file by default). Answers XPCOLL_INITMERGE_* bits. */
KIV_EXPORT long xpcoll_initmerge(t_xpcoll* x, long flags);
KIV_EXPORT long xpcoll_numconflicts(t_xpcoll* x);
/* Conflicts whose action is still 0. */
KIV_EXPORT long xpcoll_numunresolvedconflicts(t_xpcoll* x);
KIV_EXPORT long xpcoll_nummergeaction(t_xpcoll* x, long action);
KIV_EXPORT long xpcoll_nummergeactionusedisk(t_xpcoll* x);
KIV_EXPORT long xpcoll_nummergeactionusecollective(t_xpcoll* x);
/* 1 when an entry is low priority (0x20). */
KIV_EXPORT long xpcoll_haslowpriority(t_xpcoll* x);
/* Writes the entries into the folder destname of the base path (or the base path itself for
   an empty name), or over the disk files found by xpcoll_initmerge. Files replaced are first
   copied into destname/discarded/discarded_<date and time>; without a destination folder
   nothing is backed up. Entry names that are not one plain file name are refused. The
   project of the current event is sent "setfilewantsglobal" (file name symbol) for each file
   written. 0. */
KIV_EXPORT long xpcoll_merge(t_xpcoll* x, object* owner, short basepath, const char* destname, long flags);
/* The entry of the name takes the new name (case kept) and its lowered key. */
KIV_EXPORT void xpcoll_renameentry(t_xpcoll* x, const char* name, const char* newname);
/* The flags of the entry of the name, 0 when none; and replacing them. */
KIV_EXPORT int64_t xpcoll_getentryflags(t_xpcoll* x, const char* name);
KIV_EXPORT void xpcoll_setentryflags(t_xpcoll* x, const char* name, int64_t flags);
KIV_EXPORT long xpcentry_mergeaction(t_xpcentry* e);
/* Sets the action; the collective's counts are recomputed when next asked. */
KIV_EXPORT void xpcentry_setmergeaction(t_xpcentry* e, long action);
KIV_EXPORT long xpcentry_isconflict(t_xpcentry* e);

/* Writes a frozen device's files into its project's folder. The project is sent, in order:
   "setunfreezing" (1), "getpotentialprojectpathname" (answers a symbol) when its attribute
   "devpathtype" is non-zero, then the user is asked whether to keep that path (no:
   "devpathtype" set to 0 and "getprojectpath_default" sent), "getprojectpath" (answers the
   folder's path id), "ensuredevpath" when the development path is kept, "setunfreezing" (no
   argument). The device is sent "setcoll" (null) before its files are written and gets
   "cansave" 1. 0, or -1 when unresolved conflicts remain (nothing written, posted). */
KIV_EXPORT long xpcoll_unfreezedevice(t_xpcoll* x, object* device, object* project);

/* ---- format ---- */

/* Builds the entry list from the directory of the open file. 0, or -1 (with the entries made
   so far kept). */
t_kiv_err xpcoll_loaddirectory(t_xpcoll* x);
/* Appends the directory at the current end of the data and patches the header. 0 or -1. */
t_kiv_err xpcoll_writedirectory(t_xpcoll* x);
/* A new entry appended to the collective (every field zero, reserved empty, merge action 2). */
t_xpcentry* xpcoll_newentry(t_xpcoll* x);
/* Sets the entry's file name and its lowered key. */
void xpcentry_setname(t_xpcentry* e, const char* name);

KIV_END_C

#endif
