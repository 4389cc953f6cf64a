/* Projects: the internal class "project" (one instance per open project), its search path of
   path slots and fast path cache, its folders, and the file lookup a project does for the
   objects of its current event. Main thread only. */
#pragma once

#include "kiv/systime.h"
#include "kiv/linklist.h"
#include "kiv/pathcache.h"
#include "kiv/systhread.h"
#include "kiv/qelem.h"
#include "kiv/types.h"

struct _dictionary;

KIV_BEGIN_C

/* The folder id of a project without a folder of its own (embedded in a device). */
#define PROJECT_NO_FOLDER ((short)0x7fff)

/* Creation flags. */
enum { PROJECT_FLAG_NOAUTOOPEN = 1, PROJECT_FLAG_NODATABASE = 2 };

/* Development path types. */
enum { PROJECT_DEVPATH_DISABLED = 0, PROJECT_DEVPATH_RELATIVE = 1, PROJECT_DEVPATH_ABSOLUTE = 2 };

typedef struct _project t_project;

/* One entry of a project's search path. */
typedef struct _pathslot {
    t_project* project;
    symbol* path;  /* as set: absolute, "./name" relative to the project folder, or "<none>" */
    short vol;     /* the resolved folder; 0 while unresolved */
    char recursive;
    char enabled;
    char self;
    char includeincollective;
    symbol* name;  /* the label; the empty symbol when none */
    char found;
    char relative; /* follows the project folder when the project moves */
} t_pathslot;

struct _hashtab;
struct _filewatcher;

/* One project item: the file's name, where it was found (path: 0 let the project find it,
   PROJECT_NO_FOLDER embedded), whether the project manages it (local) and whether it is
   missing; its kind, its flags, the items depending on it, its open document and watcher. */
typedef struct _dataspec {
    symbol* name;
    short path;
    char local;
    char missing;
    symbol* kind;
    char toplevel;
    char isexplicit;
    char localchanged;
    char reopen;
    char marked;
    struct _hashtab* parents;
    object* document;
    struct _filewatcher* watcher;
    object* patcher;
    char lowername[512];
} t_dataspec;

struct _project_lookup_tables;

struct _project {
    object ob;
    symbol* name;
    short folder;
    t_datetime created;
    t_datetime modified;
    t_linklist* searchpath; /* of t_pathslot, owned */
    t_pathcache_fast* pathcache;
    /* Recursive; held while the path cache or the lookup tables are used or replaced: lookups
       run on any thread whose event belongs to the project (see project_lookup_hold). */
    t_systhread_mutex lookuplock;
    char searchpathchanged;
    struct _dictionary* items; /* category name -> (item name -> t_dataspec*) */
    char preferlocal;
    char autoorganize;
    char savedautoorganize;
    char hideprojectwindow;
    char showdependencies;
    char autolocalize;
    t_atom_long openpatchers;
    char noautoopen;
    double viewrect[4];
    char detailsvisible;
    t_qelem* update;
    object* parentpatcher;
    short devicepatcherfolder;
    t_atom_long aqvdtype;
    symbol* browsertext;
    char nodatabase;
    short pluginvol;
    char readonly;
    t_atom_long devpathtype;
    symbol* devpath;
    short resolveddevpath;
    t_atom_long sortmode;
    char viewmode;
    char includepackages;
    char unfreezing;
    char freeing;
    /* While an item is being opened: the missed-lookup and default-folder tables. */
    struct _project_lookup_tables* lookup;
    long openingdepth;
    /* The watchers of the project folder and of its "patchers", "media", "data", "code" and
       "other" sub-folders; the open-actions text kept with the project (a sysmem block). */
    struct _filewatcher* folderwatchers[6];
    char* openactions;
    /* The project view box, sent "refresh" by the update queue element; the project window;
       the item selected before the view rebuilt its tree. */
    object* viewbox;
    object* window;
    /* The project window's details box. */
    object* detailsbox;
    t_dataspec* cachedselection;
    /* The search-path window ("filepreferences" of the project), made once. */
    object* searchwindow;
};

/* ---- class and lifetime (project_class.cpp) ---- */

/* Makes the class and the category records; the start-up step "project_init". */
t_kiv_err project_init(void);
/* Frees the category records and removes the empty default folders. */
void project_shutdown(void);
/* A new project by name (the class's constructor); null when refused. */
t_project* project_new(symbol* name, short folder, t_atom_long flags);
long project_isproject(void* x);
/* The "##plugdevice##" object of the parent patcher when it is a host's device owner; else,
   with an "##aqvd##" entry, *flag = 1 and that entry's value; else 0. */
void* project_get_device(t_project* x, char* flag);
long project_is_device(t_project* x);
/* 1 with the parent patcher's collective for a frozen device project. */
long project_is_frozendevice(t_project* x, object** collective);
/* A copy of the project's folder in destination (0: the default folder) under the new name,
   and a new project made there (no auto-open, no file database); the caller frees it. */
t_project* project_clone(t_project* x, symbol* newname, short destination);
/* Adds a plain item record to a category (the lookup reads it); the project owns it. */
t_dataspec* project_additem(t_project* x, symbol* category, symbol* name, short path, long local);

/* ---- categories (project_categories.cpp) ---- */

/* The category of a file kind: "patchers", "media", "code", "data", "externals" or "other". */
symbol* project_category_forkind(symbol* kind);
/* The six category names in their fixed order; count receives 6 (0 before project_init). */
symbol* const* project_categories(long* count);
void project_categories_init(void);
void project_categories_free(void);

/* ---- folders (project_folders.cpp) ---- */

/* The project folder, with or without the development folder; 0 when none. */
short project_getprojectfolder_impl(t_project* x, long withdevpath);
/* The development folder; 0 when none. */
short project_get_devpath(t_project* x);
void project_set_devpath(t_project* x, symbol* path, long apply);
/* "<name without .aqvd> Project", or empty for a device project with a working development
   folder; out holds MAX_PATH_CHARS. */
void project_getprojectfoldername(t_project* x, char* out);
/* The default folder for new projects (device projects: their own); 0 when none. */
short project_get_defaultpath(t_project* x);
short project_setdefaultpath(short vol, long isdevice);
void project_setdefaultpotentialpath(char* text, long isdevice);
void project_getdefaultpotentialpath(char* out, long isdevice);
short project_getdefaultpotentialvol(long isdevice);
void project_clean_defaultpath(long isdevice);
/* Creates the marker ".aqvd_devpath" in the folder when it is missing. */
void project_devpath_mark(short folder);
/* Whether folders may be made for the project (not in the plug-in edition, nor for a frozen
   device that is not unfreezing). */
bool project_may_create(t_project* x);
void project_defaultfolders_forget(void);

/* ---- folder filter (project_filter.cpp) ---- */

/* True when a walk must skip the folder name inside parent (deep: the project walk's filter). */
long project_folder_filtered_impl(t_project* x, short parent, const char* name, long deep);
/* True when the folder holds a project file. */
long project_path_contains_project(short vol);
short project_path_resolvefile_recursive(const char* name, short vol, short* outvol);
/* Calls fn with every sub-folder of vol at any depth that the shallow filter lets through,
   depth first. */
void project_walk_subfolders(short vol, void (*fn)(short folder, void* data), void* data);

/* ---- search path (project_searchpath.cpp) ---- */

long project_searchpath_doadd(t_project* x, symbol* path, long recursive, long index, long enabled,
                                         long includeincollective, long relativeflags, symbol* name,
                                         struct _dictionary* d, long noresolve);
void project_searchpath_addself(t_project* x);
void project_pathcache_rebuild(t_project* x);
void project_pathcache_free(t_project* x);
/* A new array (sysmem block) of the project's folders without repeats; the count. */
long project_getsearchpath(t_project* x, short** out);

/* ---- file lookup (project_lookup.cpp) ---- */

t_kiv_err project_object_locatefile(t_project* x, char* name, short* vol, t_fourcc* type,
                                               const t_fourcc* typelist, long numtypes, long flags);
short project_locatefile_flags(t_project* x, char* name, short* vol, t_fourcc* type,
                                          const t_fourcc* typelist, long numtypes, char* local, long flags);
/* The project's own folders (frozen device's collective, path cache, device patcher's folder):
   0 with the folder in *outvol, else -1. */
short project_doresolvefile(t_project* x, char* name, short* outvol);
/* Opens and closes the period of an item's opening, which holds the missed-lookup and
   default-folder tables (nested openings share them). */
void project_opening_begin(t_project* x);
void project_opening_end(t_project* x);

/* ---- the current event's project (project_event.cpp) ---- */

KIV_EXPORT object* event_getproject(object** patcher);
short project_getpackagepath(const char* name);

KIV_END_C

class interface_project;

namespace kiv::app {
// The project interface of the kernel, and the folder hooks; installed at start-up.
void install_project_interface();
// That implementation.
interface_project* project_interface();
}  // namespace kiv::app
