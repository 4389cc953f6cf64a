/* A project's items: making, locating, adding, finding, walking, deleting, freeing and opening
   them, the watchers of their files and of the project's folders, and the details text of an
   item. Main thread only. */
#pragma once

#include <string>

#include "kiv/path.h"
#include "projects/project.h"
#include "projects/project_organize.h"

KIV_BEGIN_C

/* Walk answers of an item function. */
enum { PROJECT_ITER_GOON = 0, PROJECT_ITER_REMOVE = 1, PROJECT_ITER_STOP = 2 };
typedef long (*t_project_iterfn)(t_project* x, t_dataspec* item, symbol* category, void* data);

/* The "add" and "delete" notices carry this record. */
typedef struct _project_itemnotice {
    char name[MAX_PATH_CHARS];
    short vol;
} t_project_itemnotice;

t_dataspec* project_init_dataspec(void* ignored, symbol* name, symbol* kind, long isexplicit, long local,
                                  long toplevel, short vol);
t_dataspec* project_create_dataspec(t_project* x, symbol* name, symbol* kind, long isexplicit, long local,
                                    long toplevel, short vol);
t_dataspec* project_create_dataspec_forjpatcher(t_project* x, object* patcher);
long project_add_dataspec(t_project* x, t_dataspec* item);
/* 0 located (name out of MAX_PATH_CHARS bytes, vol out), non-zero not located. */
long project_locate_dataspec(t_project* x, t_dataspec* item, char* name, short* vol, char* local);
void project_watch_dataspec_forfile(t_project* x, t_dataspec* item, short vol);
t_dataspec* project_spec_from_cat_item_impl(t_project* x, symbol* category, symbol* name, long ignorecase);
/* Categories in their order, each one's keys from last to first. -1 when fn stopped. */
long project_iterate_specs(t_project* x, t_project_iterfn fn, void* data);
void project_delete_dataspec(t_project* x, t_dataspec* item, long force);
void project_free_dataspec(t_project* x, t_dataspec* item);
long project_open_dataspec_vis(t_project* x, t_dataspec* item, long show);
long project_open_dataspec(t_project* x, t_dataspec* item);
/* Closes the item's open document: true when it went, false when it refused (it stays open,
   attached as before). */
bool project_close_document(t_project* x, t_dataspec* item);
object* project_open_patcher(t_project* x, symbol* name, long show);
object* project_spec_getfilepatcher(t_project* x, t_dataspec* item);
/* True when the category accepts the kind. */
long project_find_cat(symbol* category, symbol* kind);
/* The category dictionary of the name; null (logged) when there is none. */
struct _dictionary* project_category_dictionary(t_project* x, symbol* category);
/* Empties the item dictionary (every item freed) and makes an empty category for each. */
void project_setup_itemdict(t_project* x, long clear);

void project_filewatchers_start(t_project* x);
void project_filewatchers_stop(t_project* x);
void project_filewatchers_free(t_project* x);
void project_organize_setup(t_project* x, long force);
/* Re-runs the dependency bookkeeping after an item was opened or its file changed. */
void project_update_deps(t_project* x, t_dataspec* item);


/* Item functions of project_iterate_specs. */
long project_itfn_free(t_project* x, t_dataspec* item, symbol* category, void* data);
long project_itfn_closeall(t_project* x, t_dataspec* item, symbol* category, void* data);
long project_itfn_updatepathids(t_project* x, t_dataspec* item, symbol* category, void* data);
long project_itfn_counttoplevel(t_project* x, t_dataspec* item, symbol* category, void* data);
long project_itfn_disablewatchers(t_project* x, t_dataspec* item, symbol* category, void* data);
long project_itfn_clearmarks(t_project* x, t_dataspec* item, symbol* category, void* data);

/* The record of project_itfn_counttoplevel. */
typedef struct _project_toplevelcount {
    long count;
    t_dataspec* only;
} t_project_toplevelcount;

KIV_END_C

namespace kiv::app {
// The details lines of an item, as project_setdetails builds them.
// Names and paths go through escape when one is given.
std::string project_details_text(t_project* x, t_dataspec* item,
                                 std::string (*escape)(const char*, void*) = nullptr, void* context = nullptr);
}  // namespace kiv::app
