// The search-path lists: links, appending, walking sub-folders, removal.
#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "files/path_table.h"
#include "files/path_lock.h"
#include "files/pathlist_internal.h"
#include "kiv/fileformat.h"
#include "kiv/fileref.h"
#include "kiv/object.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

using namespace kiv::files;

// Keeps folder ids in linked lists, fills them by walking folders on disk, and takes links out
// again. path_build appends the top folder and, if asked, walks below it with pathlink_add, which
// records root and parent; removal later selects links by path, root or parent. Appending to or
// removing from the search list, recognised by the address of its head pointer, also calls the
// hooks and the path-sync object, so callers must pass the global itself.
t_pathlink* g_path_pathlist_search = nullptr;
t_pathlink* g_path_pathlist_default = nullptr;
t_pathlink* g_path_pathlist_help = nullptr;
t_pathlink* g_path_pathlist_startup = nullptr;
t_pathlink* g_path_pathlist_support = nullptr;

namespace {

const PathListHooks s_default_hooks;
std::atomic<const PathListHooks*> s_hooks{&s_default_hooks};

std::set<std::string> s_skiptab;
bool s_skip_enabled = false;
// Depth of the sub-folder walk in progress.
long s_builddepth = 0;

// The object bound to the remote path-sync symbol, or null.
void* remote_pathsync()
{
    void* x = gensym("##remotekivpathsync_instance##")->binding;
    return x && !object_isnogood(x) ? x : nullptr;
}

t_pathlink* new_link(short path, short root, short parent, short recursive)
{
    // Cleared memory leaves next and mark at zero; path_setdefault counts on the latter when it
    // compares a link.
    auto* link = reinterpret_cast<t_pathlink*>(sysmem_newptrclear(sizeof(t_pathlink)));
    if (link) {
        link->path = path;
        link->root = root;
        link->parent = parent;
        link->recursive = recursive;
    }
    return link;
}

// Unlinks and frees every link the test selects; for the search list each one also leaves
// the cache and the file database.
template <typename Pred>
void remove_links(t_pathlink** list, Pred pred)
{
    const bool search = list == &g_path_pathlist_search;
    PathListsLock hold;
    // at is the pointer that leads to the link, so the head is removed like the rest; after a
    // removal it already leads to the next link.
    for (t_pathlink** at = list; *at;) {
        t_pathlink* link = *at;
        if (!pred(*link)) {
            at = &link->next;
            continue;
        }
        if (search && link->root == link->path)
            if (void* sync = remote_pathsync())
                object_method(sync, gensym("notifypathwillberemoved"), reinterpret_cast<void*>(t_ptr_int(link->path)));
        *at = link->next;
        // The hooks run after the link is freed, so its id is copied first.
        const short path = link->path;
        sysmem_freeptr(link);
        if (search) {
            if (auto fn = pathlist_hooks().cache_remove)
                fn(path);
            if (auto fn = pathlist_hooks().database_removefolder)
                fn(path);
        }
    }
}

// Goes down into a sub-folder only when fn returns nonzero. With pathlink_add that means a folder
// new to the list, so one reached again through a link back up the tree ends the descent instead
// of looping.
void walk(short folder, t_pathwalk_fn fn, t_pathlink** list, short root)
{
    t_folderstate* state = path_openfolder(folder);
    if (!state)
        return;
    uint32_t type = 0;
    // On the heap: the walk recurses once per level of a deep tree.
    std::vector<char> buffer(MAX_FILENAME_CHARS);
    char* name = buffer.data();
    while (path_foldernextfile(state, &type, name, 0)) {
        if (type != FILEFORMAT_FOLDER_TYPE || path_folder_filtered_by_name(name))
            continue;
        if (s_skip_enabled && s_skiptab.count(name)) {
            cpost("skipping %s\n", name);
            continue;
        }
        short sub = 0;
        if (path_getpath(folder, name, &sub) != 0 || !sub)
            continue;
        // A link to a volume root inside a walked folder would list the whole disk.
        if (sub < 0 && path_isroot(sub))
            continue;
        if (fn(list, sub, root, folder)) {
            ++s_builddepth;
            walk(sub, fn, list, root);
            --s_builddepth;
        }
    }
    path_closefolder(state);
}

// Removes, depth first, the links below each child of the parent (not the children).
void remove_below(t_pathlink** list, short parent, std::set<short>& seen)
{
    // Children are gathered before any removal, since remove_links frees links this loop would
    // still be reading. seen admits a folder once, which ends the recursion even if parent fields
    // form a ring.
    std::vector<short> children;
    for (const t_pathlink* link = *list; link; link = link->next)
        if (link->parent == parent && seen.insert(link->path).second)
            children.push_back(link->path);
    for (short child : children) {
        // The recursion must come first, as it finds deeper folders through links the next line
        // frees. With A holding B and B holding C, a call for A removes what lies below C, then C;
        // path_removechildren takes B last.
        remove_below(list, child, seen);
        remove_links(list, [child](const t_pathlink& l) { return l.parent == child; });
    }
}

}  // namespace

namespace kiv::files {

void set_pathlist_hooks(const PathListHooks* hooks)
{
    s_hooks.store(hooks ? hooks : &s_default_hooks);
}

const PathListHooks& pathlist_hooks()
{
    return *s_hooks.load();
}

void pathlist_skip_add(const char* name)
{
    if (name)
        s_skiptab.insert(name);
}

void pathlist_skip_enable(bool on)
{
    s_skip_enabled = on;
}

void pathlist_skip_free()
{
    s_skip_enabled = false;
    s_skiptab.clear();
}

void pathlist_folder_removed(short path)
{
    // The second call catches links whose chain of parents is broken. If B was removed alone from
    // A/B/C, C still names B as parent and the first call misses it, but its root is A.
    path_remove(&g_path_pathlist_search, path, 1);
    path_removefromlist(&g_path_pathlist_search, path);
}

}  // namespace kiv::files

extern "C" {

// On 1 the list owns the link; on 0 its folder was already listed and the caller must still free
// it. Only path is compared, so a second entry with another root or parent is refused.
short pathlink_append(t_pathlink** list, t_pathlink* link, t_pathlink** existing)
{
    if (existing)
        *existing = nullptr;
    PathListsLock hold;
    t_pathlink** at = list;
    for (; *at; at = &(*at)->next) {
        if ((*at)->path == link->path) {
            if (existing)
                *existing = *at;
            return 0;
        }
    }
    if (list == &g_path_pathlist_search) {
        // The database hears of the folder only when cache_add returns true; the link joins the
        // list either way.
        if (auto add = pathlist_hooks().cache_add; add && add(link->path))
            if (auto db = pathlist_hooks().database_addfolder)
                db(link->path);
        if (link->root == link->path)
            if (void* sync = remote_pathsync())
                object_method(sync, gensym("notifypathadded"), reinterpret_cast<void*>(t_ptr_int(link->path)),
                              reinterpret_cast<void*>(t_ptr_int(link->recursive)));
    }
    link->next = nullptr;
    *at = link;
    return 1;
}

short pathlink_add(t_pathlink** list, short folder, short root, short parent)
{
    t_pathlink* link = new_link(folder, root, parent, 1);
    if (!link)
        return 0;
    if (pathlink_append(list, link, nullptr))
        return 1;
    sysmem_freeptr(link);
    return 0;
}

// A path of 0 stands for the default folder. Only negative ids are walked, so a recursive build on
// a positive id adds just its own link.
void path_eachdo(short path, t_pathwalk_fn fn, t_pathlink** list, short root)
{
    if (!path)
        path = path_getdefault();
    if (path < 0 && fn && list)
        walk(path, fn, list, root);
}

void path_build(t_pathlink** list, short path, short recursive)
{
    if (!list || !path)
        return;
    // Collective volumes (positive ids) have no volume root to refuse.
    if (recursive && path < 0 && path_isroot(path)) {
        error("cannot build search path from root directory");
        return;
    }
    if (t_pathlink* link = new_link(path, path, 0, recursive ? 1 : 0)) {
        t_pathlink* existing = nullptr;
        if (!pathlink_append(list, link, &existing))
            sysmem_freeptr(link);
    }
    // Runs even when the top folder was already listed, so a folder first added alone can still
    // gain its sub-folders.
    if (recursive)
        path_eachdo(path, pathlink_add, list, path);
}

short path_folder_filtered_by_name(const char* name)
{
    return name && (name[0] == '.' || std::strcmp(name, "node_modules") == 0) ? 1 : 0;
}

short path_folder_filtered(short path)
{
    char name[MAX_FILENAME_CHARS];
    if (path_getname(path, name, nullptr) != 0)
        return 0;
    return path_folder_filtered_by_name(name);
}

void path_removechildren(t_pathlink** list, short parent, short recursive)
{
    // path_build gives top folders parent 0, so a parent of 0 would match them all.
    if (!list || !parent)
        return;
    if (recursive) {
        std::set<short> seen{parent};
        remove_below(list, parent, seen);
    }
    remove_links(list, [parent](const t_pathlink& l) { return l.parent == parent; });
}

void path_remove(t_pathlink** list, short path, short recursive)
{
    if (!list || !path)
        return;
    if (recursive)
        path_removechildren(list, path, 1);
    remove_links(list, [path](const t_pathlink& l) { return l.path == path; });
}

// A folder that another root listed first keeps that root, and so stays.
void path_removefromlist(t_pathlink** list, short root)
{
    if (list && root)
        remove_links(list, [root](const t_pathlink& l) { return l.root == root; });
}

void path_freelist(t_pathlink** list)
{
    PathListsLock hold;
    if (!list)
        return;
    while (t_pathlink* link = *list) {
        *list = link->next;
        sysmem_freeptr(link);
    }
}

long pathlist_count(const t_pathlink* list)
{
    long n = 0;
    for (; list; list = list->next)
        ++n;
    return n;
}

t_pathlink* pathlist_find(t_pathlink* list, short path)
{
    for (; list; list = list->next)
        if (list->path == path)
            return list;
    return nullptr;
}

}  // extern "C"
