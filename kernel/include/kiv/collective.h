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
