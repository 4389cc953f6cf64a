/* Dependency lists: everything on disk that a patcher needs (its stored dependencies, the
   externals its boxes use, the files its objects report, its abstractions looked into in
   turn, the contents of folders it depends on, its packages), kept as "dependency" records
   by an object of the "nobox" class "dependencylist". The patcher reaches the list through
   the functions of kiv/jpatcher_dependencies.h. Main thread only. */
#pragma once

#include "kiv/binbuf.h"
#include "kiv/collective.h"
#include "kiv/jpatcher.h"
#include "kiv/jpatcher_dependencies.h"
#include "kiv/linklist.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* Record flags beyond DEPENDENCY_FLAG_EXPLICIT and DEPENDENCY_FLAG_FROMONLYFOLDER. */
enum {
    DEPENDENCY_FLAG_REPORTED = 0x4,        /* bit 0 of an "addfile" or "addfilename" report */
    DEPENDENCY_FLAG_PACKAGE = 0x10,
    DEPENDENCY_FLAG_ADDEDFOLDER = 0x20,    /* a folder reported by "addfolder" */
    DEPENDENCY_FLAG_INSIDEFOLDER = 0x40,   /* bit 2 of an "addfile" or "addfilename" report */
    DEPENDENCY_FLAG_FOLDERARG = 0x1000,    /* "addfolder" with a non-zero second argument */
    DEPENDENCY_FLAG_CONSOLIDATED = 0x8000  /* lies inside a folder dependency: removed */
};

/* Collective flags. */
enum {
    DEPENDENCY_COLLECTIVE_NOFACTORY = 0x1, /* leave out externals shipped with the program */
    DEPENDENCY_COLLECTIVE_FILLER = 0x2,    /* add the filler entry */
    DEPENDENCY_COLLECTIVE_NOPACKAGES = 0x8
};

typedef struct _dependencylist {
    object ob;
    t_jpatcher* patcher;   /* the root; null for an empty list */
    t_linklist* records;   /* of t_dependency, owned, in the order found */
    symbol* source;        /* the file being walked */
    long fromfolder;       /* set while a folder dependency's entries are added */
    t_linklist* previous;  /* the last walk's records during a refresh */
} t_dependencylist;

/* The classes "dependency" and "dependencylist" ("nobox"). */
t_kiv_err dependency_initclass(void);
t_kiv_err dependencylist_initclass(void);

/* An empty record. */
t_dependency* dependency_new(symbol* name, t_fourcc type);
/* The sources as symbol atoms: into the caller's array when *ac is not 0 (-1 when it is
   shorter than the count), else into a new block. */
t_kiv_err dependency_attrgetsources(t_dependency* d, void* attr, long* ac, atom** av);
/* Adds the source unless the record lists it already. */
void dependency_addsource(t_dependency* d, symbol* source);
long dependency_hassource(const t_dependency* d, symbol* source);

/* The folder a record lies in; for a folder record the folder itself (by its parent, else by
   name on the search path); 0 when unresolved. */
short dependency_folder(const t_dependency* d);

/* Walks a patcher into the list (see the implementation for the steps). */
void dependencylist_appendpatcher(t_dependencylist* x, t_jpatcher* p, symbol* source, long flags);
/* The record for the name, reused when one matches, else made; null only without memory. */
t_dependency* dependencylist_adddependency(t_dependencylist* x, symbol* name, short folder, const t_fourcc* types,
                                           long count, long flags, symbol* source, symbol* alias,
                                           long noinvestigate);
/* The first record whose name is the name, or the name followed by a suffix of one of the
   types (in type order); null when none. */
t_dependency* dependencylist_findname(t_dependencylist* x, symbol* name, const t_fourcc* types, long count);
/* Removes every record that carries 0x20 or 0x40 and lies inside the folder of a folder record. */
void dependencylist_consolidate(t_dependencylist* x);
/* Runs the file-usage lines (messages to "#CX") against the list. */
void dependencylist_evalfileusage(t_dependencylist* x, binbuf* lines);
long dependencylist_isexcludedfromcollective(const t_dependency* d, long flags);

KIV_END_C
