/* A patcher's dependencies: the explicit list (saved as "dependencies"), the dependency list
   object that finds every file the patcher uses, and the dependency cache written from it
   ("dependency_cache"). */
#ifndef KIV_JPATCHER_DEPENDENCIES_H
#define KIV_JPATCHER_DEPENDENCIES_H

#include "kiv/dictionary.h"
#include "kiv/export.h"
#include "kiv/fileformat.h"
#include "kiv/hashtab.h"
#include "kiv/jpatcher.h"
#include "kiv/linklist.h"

KIV_BEGIN_C

#define DEPENDENCY_FLAG_EXPLICIT 1
#define DEPENDENCY_FLAG_FROMONLYFOLDER 2

/* One entry of the explicit list. */
typedef struct _jpatcher_dependency {
    symbol* name;
    t_fourcc type;
} t_jpatcher_dependency;

/* An entry of a dependency list object ("dependency"): the file, the folder it was found in
   (0 when none), its modification time (seconds), size, the symbols of its sources and, for
   an external a box uses under another class name, that name (else null). */
typedef struct _dependency {
    object ob;
    symbol* name;
    t_fourcc type;
    t_atom_long flags;
    short path;
    t_atom_long modtime;
    t_atom_long size;
    t_linklist* sources;
    symbol* classname;
} t_dependency;

/* The dependency list object of the "nobox" class "dependencylist", reached by name; null
   when that class is absent. It answers "refresh", "getsize" and "getindex" (index). */
KIV_EXPORT object* dependencylist_new(t_jpatcher* p);
KIV_EXPORT void dependencylist_refresh(object* list);
KIV_EXPORT t_atom_long dependencylist_getsize(object* list);
KIV_EXPORT t_dependency* dependencylist_getindex(object* list, t_atom_long index);

KIV_EXPORT t_atom_long jpatcher_getnumdependencies(t_jpatcher* p);
KIV_EXPORT t_kiv_err jpatcher_getdependencyat(t_jpatcher* p, t_atom_long index, symbol** name, t_fourcc* type);
/* 0 when added; -1 for a null patcher, an entry of that name and type (type 0: any), or no
   memory. */
KIV_EXPORT t_kiv_err jpatcher_adddependency(t_jpatcher* p, symbol* name, t_fourcc type);
KIV_EXPORT void jpatcher_cleardependencies(t_jpatcher* p);
KIV_EXPORT void jpatcher_cleardependencylist(t_jpatcher* p);
/* The dependency list object: made on first demand, refreshed while the patcher is dirty. */
KIV_EXPORT object* jpatcher_getdependencylist(t_jpatcher* p);
KIV_EXPORT void* jpatcher_savedependencies(t_jpatcher* p, t_dictionary* d);
KIV_EXPORT void* jpatcher_restoredependencies(t_jpatcher* p, t_dictionary* d);
/* Writes "dependency_cache" for a top-level patcher; with the filter only explicit entries
   and typed files other than externals, plus the patcher's add-on externals. */
KIV_EXPORT void* jpatcher_doappenddependencycachetodictionary(t_jpatcher* p, t_dictionary* d, t_atom_long filter);
KIV_EXPORT t_atom_long jpatcher_unique3rdpartyexternslist(t_hashtab* table, object* o);
/* The patcher's "dependency" message. */
KIV_EXPORT void jpatcher_dependency(t_jpatcher* p, symbol* s, t_atom_long argc, atom* argv);
/* The undoable edits of the explicit list: they change nothing (-1). */
KIV_EXPORT t_kiv_err jpatchercontroller_adddependency(object* controller, symbol* name, t_fourcc type);
KIV_EXPORT t_kiv_err jpatchercontroller_removedependencyat(object* controller, t_atom_long index);
/* Adds "dependency", "updatedependencies", "getdependencylist" and "cleardependencylist" to the
   patcher class and installs the save and load hooks. */
KIV_EXPORT void jpatcher_register_dependencies(kivclass* c);

/* The save dialog of "build": 0 with the chosen name and folder. Tests replace it. */
typedef t_kiv_err (*t_dependency_savedialog)(char* name, short* path, t_fourcc* type);
KIV_EXPORT t_dependency_savedialog jpatcher_dependency_setsavedialog(t_dependency_savedialog fn);

KIV_END_C

#endif
