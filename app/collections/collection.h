/* File collections: named lists of files ("filelist") and saved searches ("query"), one JSON
   file "<name>.kivcoll" each in the "collections" folders of the user's program folder and of
   the packages, and the factory collections of "factory_content.json" in the interfaces folder,
   where containers group them under path names ("Drums/Kicks"). The manager bound to
   "##collectionmanager##" tells its clients "modified" and "delete" with a collection's name.
   Main thread only. */
#pragma once

#include "kiv/atomarray.h"
#include "kiv/dictionary.h"
#include "kiv/linklist.h"
#include "kiv/object.h"

KIV_BEGIN_C

/* Collection types. */
enum {
    COLLECTION_TYPE_UNKNOWN = 0,
    COLLECTION_TYPE_CONTAINER = 1,
    COLLECTION_TYPE_FILELIST = 2,
    COLLECTION_TYPE_QUERY = 4
};

/* Sources, as bits of a flags argument. */
enum {
    COLLECTION_SOURCE_USER = 1,    /* the user's "collections" folder */
    COLLECTION_SOURCE_FACTORY = 2, /* "factory_content.json" of the interfaces folder */
    COLLECTION_SOURCE_PACKAGES = 4 /* every package's "collections" folder */
};

/* The file type of collection files, 'mQur'. */
#define COLLECTION_FILETYPE 0x6d517572

typedef struct _collection {
    object ob;
    symbol* name;
    t_linklist* contents; /* owned atoms, one block each; null without contents */
    long type;
} t_collection;

typedef struct _collectionlist {
    object ob;
    t_linklist* collections; /* owned */
} t_collectionlist;

/* Registers "collection", "collectionlist" and "collectionmanager" in "nobox", makes the manager
   and binds it to "##collectionmanager##"; once. */
void collection_initclass(void);
/* Unbinds and frees the manager (the end of a run). */
void collection_shutdown(void);
/* The manager, or null before collection_initclass. */
object* collection_manager(void);

/* A new collection, or null for a null or empty name. Numbers and symbols are copied, string
   objects cloned; in a container dictionaries become collections; other objects are left out. */
t_collection* collection_new(symbol* name, long type, long ac, atom* av);
t_collectionlist* collectionlist_new(void);
/* A new collection from {"name", "type", "contents"}, or null. */
t_collection* collection_fromdictionary(t_dictionary* d);
/* A new list from {"collections": [...]}, or null when the array is missing or empty. */
t_collectionlist* collectionlist_fromdictionary(t_dictionary* d);
/* The collection as a new dictionary {"name", "type", "contents"}. */
t_dictionary* collection_todictionary(t_collection* x);
/* The type's name symbol: "container", "filelist", "query" or "unknown". */
symbol* collection_typename(long type);

/* The first collection named so, or whose path name inside containers is the name; null. */
t_collection* collectionlist_getnamed(t_collectionlist* x, symbol* name);
/* A new collection-list dictionary {"collections": [...]}, or null for an empty list. */
t_dictionary* collectionlist_todictionary(t_collectionlist* x);
/* The names of all collections, containers walked into path names, as a new block
   (sysmem_freeptr) or null when there are none; 0. */
t_kiv_err collectionlist_getnames(t_collectionlist* x, long* count, symbol*** names);

/* Reads a collection-list file into *list: 0, or -1 (*list null). */
KIV_EXPORT t_kiv_err collectionlist_read(const char* filename, short path, t_collectionlist** list);
/* Writes a "filelist" or "query" collection to "<name>.kivcoll" in the folder and tells
   "modified"; 0, or the write's error (nothing told). Other types write nothing: 0. */
t_kiv_err collection_write(t_collection* x, short path);
/* Deletes the user's collection file: 0, or -1 when the folder or file is missing or the name
   is refused. */
KIV_EXPORT t_kiv_err collection_deletenamed(const char* name);
/* Renames a user collection: 0, or -1 when it cannot be read, a name is refused, the folder is
   missing, it is neither a "filelist" nor a "query", or the new file cannot be written (the old
   one is then kept). */
KIV_EXPORT t_kiv_err collection_renamenamed(const char* oldname, const char* newname);
/* Writes each collection of a list dictionary into the user's folder (made when missing): 0, or
   -1 for no collections, or the first error of a write. */
KIV_EXPORT t_kiv_err collection_updatefromdictionary(t_dictionary* d);
/* 1 when a name may become a collection file's name in its folder: not empty, no "/", "\",
   "..", control character, nor a leading ".". */
t_atom_long collection_nameisvalid(const char* name);

/* The user's "collections" folder, or 0 when it does not exist. */
short collection_userfolder(void);
/* Path 0 stands for the user's folder. With a file name, searched in that collection-list file
   (only "filelist" and "query" answer); without, "<name>.kivcoll" of the folder. */
t_collection* collection_getnamedinvol(const char* filename, short path, symbol* name);
t_kiv_err collection_getnamesinvol(const char* filename, short path, long* count, symbol*** names);
t_atomarray* collection_getatomarrayforvol(const char* filename, short path);
/* The names of the selected sources, in source order, not made unique: 0, or -1 and null. */
KIV_EXPORT t_kiv_err collection_getallnames(t_atomarray** names, long flags);
/* The collection dictionaries of the selected sources; 0. */
t_kiv_err collection_getall(t_atomarray** all, long flags);
/* The named collection from the first selected source that lists the name, or null. */
t_collection* collection_findnamed(symbol* name, long flags);

KIV_END_C

#ifdef __cplusplus
#include <vector>
namespace kiv::app {
/* The packages' "collections" folders, in package order. */
std::vector<short> collection_package_folders();
/* The interfaces folder, which holds "factory_content.json"; 0 when missing. */
short collection_factory_folder();
}  // namespace kiv::app
#endif
