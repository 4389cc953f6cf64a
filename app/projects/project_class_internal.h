// What the project class's files share.
#pragma once

#include <utility>
#include <vector>

#include "kiv/class.h"
#include "projects/project.h"

kivclass* project_class(void);

// Holds a project's lookup lock for the scope. Nothing else is locked while it is held but
// around a rebuild of the cache, on the main thread, and the item dictionaries' own locks.
class project_lookup_hold {
public:
    explicit project_lookup_hold(const t_project* x) : lock_(x ? x->lookuplock : nullptr)
    {
        if (lock_)
            systhread_mutex_lock(lock_);
    }
    ~project_lookup_hold()
    {
        if (lock_)
            systhread_mutex_unlock(lock_);
    }
    project_lookup_hold(const project_lookup_hold&) = delete;
    project_lookup_hold& operator=(const project_lookup_hold&) = delete;

private:
    t_systhread_mutex lock_;
};
struct _filewatcher;
// Takes the item of that key out of its category dictionary under the lookup lock: once done,
// no lookup on another thread holds the item, and the caller may free it.
void project_chuck_item(t_project* x, struct _dictionary* inner, symbol* key);
// Gives the item that file watcher under the lookup lock (lookups on other threads read it);
// returns the one it had, for the caller to free.
struct _filewatcher* project_swap_watcher(t_project* x, t_dataspec* item, struct _filewatcher* w);
// Whether no project may be made in the folder (an absolute system path): the home folder, a
// root or a folder named "Desktop"; when so, posts the two errors naming the project.
bool project_location_refused(const char* name, const char* folder);
void project_class_addmethods(kivclass* c);
void project_class_addattributes(kivclass* c);
void project_class_addcommands(kivclass* c);
// The item of that name in the category, exactly and then ignoring case; null when none.
t_dataspec* project_finditem(t_project* x, symbol* category, const char* name);
// The same in every category, in their order.
t_dataspec* project_finditem_anywhere(t_project* x, const char* name);
// Calls fn with every item record of every category.
void project_foreach_item(t_project* x, void (*fn)(t_dataspec* spec, void* data), void* data);
// The entries of a category dictionary in key order: each key with its item.
std::vector<std::pair<symbol*, t_dataspec*>> project_category_entries(struct _dictionary* inner);
// The kind set of a category; with excluded, its exclusion set (only "other" has one).
std::vector<symbol*> project_category_kinds(symbol* category, bool excluded);
