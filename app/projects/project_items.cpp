// A project's items: making and locating them, adding, finding, walking, deleting and freeing,
// and the bookkeeping of the items depending on them.
#include "projects/project_items.h"

#include <cctype>
#include <cstring>
#include <strings.h>

#include "kiv/dictionary.h"
#include "kiv/filekind.h"
#include "kiv/filewatcher.h"
#include "kiv/hashtab.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "projects/project_class_internal.h"

namespace {

// Keeps a project's items as plain memory records, filed in one dictionary per category. An item
// is made by project_create_dataspec, which looks for its file, then listed, watched and announced
// by project_add_dataspec. It stays while it is explicit or while its parents table names an item
// that needs it. project_iterate_specs carries the bulk operations and removes whatever its
// callback gives up. Removal takes the item out of its dictionary first and frees it second, so no
// entry points to freed memory.
void item_copy_text(char* dst, size_t size, const char* src)
{
    std::snprintf(dst, size, "%s", src ? src : "");
}

symbol* kind_of_name(const char* name)
{
    symbol* kind = nullptr;
    if (filekind_getname_fromfilename(name, 0, &kind) == 0 && kind && kind->name[0])
        return kind;
    return gensym("file");
}

void item_notify(t_project* x, t_dataspec* item, const char* what)
{
    // The notice lives on the stack, so a receiver must copy what it wants to keep beyond the
    // call.
    t_project_itemnotice notice{};
    short vol = 0;
    if (project_locate_dataspec(x, item, notice.name, &vol, nullptr) == 0)
        notice.vol = vol;
    else
        item_copy_text(notice.name, sizeof notice.name, item->name->name);
    object_notify(x, gensym(what), &notice);
}

// Removes the name from the item's parents; an emptied table goes.
void drop_parent(t_dataspec* item, symbol* name)
{
    if (!item->parents)
        return;
    hashtab_chuckkey(item->parents, name);
    // An empty table is freed and set to null, so that elsewhere a null parents is the whole test
    // for "nothing depends on this".
    if (hashtab_getsize(item->parents) == 0) {
        object_free(item->parents);
        item->parents = nullptr;
    }
}

long itfn_delete_dataspec(t_project*, t_dataspec* item, symbol*, void* data)
{
    auto* gone = static_cast<t_dataspec*>(data);
    if (item == gone || !item->parents)
        return PROJECT_ITER_GOON;
    drop_parent(item, gone->name);
    // With parents {A, B}, deleting A leaves {B} and the item stays; with {A} alone it goes,
    // unless it is explicit.
    return !item->isexplicit && !item->parents ? PROJECT_ITER_REMOVE : PROJECT_ITER_GOON;
}

long itfn_update_deps1(t_project*, t_dataspec* item, symbol*, void* data)
{
    drop_parent(item, static_cast<t_dataspec*>(data)->name);
    return PROJECT_ITER_GOON;
}

long itfn_update_deps2(t_project*, t_dataspec* item, symbol*, void*)
{
    // Looks at all items, not just those that lost a parent in the first pass.
    return !item->isexplicit && !item->parents ? PROJECT_ITER_REMOVE : PROJECT_ITER_GOON;
}

// The category dictionary holding the item, and its key there.
bool find_entry(t_project* x, t_dataspec* item, t_dictionary** outcat, symbol** outkey)
{
    long count = 0;
    symbol* const* cats = project_categories(&count);
    for (long i = 0; i < count; ++i) {
        t_dictionary* inner = project_category_dictionary(x, cats[i]);
        for (const auto& entry : project_category_entries(inner))
            if (entry.second == item) {
                *outcat = inner;
                *outkey = entry.first;
                return true;
            }
    }
    return false;
}

}  // namespace

t_dictionary* project_category_dictionary(t_project* x, symbol* category)
{
    t_dictionary* inner = nullptr;
    if (!x || !x->items || !category ||
        dictionary_getdictionary(x->items, category, reinterpret_cast<object**>(&inner)) != 0 || !inner) {
        cpost("dictionary: bad catagory requested (%s)\n", category ? category->name : "");
        return nullptr;
    }
    return inner;
}

void project_setup_itemdict(t_project* x, long clear)
{
    if (!x)
        return;
    // The walk frees the items but leaves the category dictionaries in place; the loop below then
    // adds only those that are missing.
    if (clear && x->items)
        project_iterate_specs(x, &project_itfn_free, nullptr);
    if (!x->items)
        x->items = dictionary_new();
    long count = 0;
    symbol* const* cats = project_categories(&count);
    for (long i = 0; i < count; ++i)
        if (!dictionary_hasentry(x->items, cats[i]))
            dictionary_appenddictionary(x->items, cats[i], reinterpret_cast<object*>(dictionary_new()));
}

t_dataspec* project_init_dataspec(void*, symbol* name, symbol* kind, long isexplicit, long local, long toplevel,
                                  short vol)
{
    if (!name)
        return nullptr;
    // Zeroed memory leaves the watcher, parents, document and patcher null, which the freeing code
    // relies on. Nothing is looked up on disk here, and the caller owns the result.
    auto* item = reinterpret_cast<t_dataspec*>(sysmem_newptrclear(sizeof(t_dataspec)));
    if (!item)
        return nullptr;
    item->name = gensym(name->name);
    item_copy_text(item->lowername, sizeof item->lowername, name->name);
    // The cast matters because tolower is undefined for negative char values, which bytes above
    // 127 can be.
    for (char* p = item->lowername; *p; ++p)
        *p = char(std::tolower(static_cast<unsigned char>(*p)));
    item->kind = kind && kind->name[0] ? kind : kind_of_name(name->name);
    // Flags are reduced to 0 or 1 so they can be compared directly later, as
    // project_create_dataspec does with local.
    item->isexplicit = isexplicit ? 1 : 0;
    item->local = local ? 1 : 0;
    item->toplevel = toplevel ? 1 : 0;
    item->path = vol;
    return item;
}

long project_locate_dataspec(t_project* x, t_dataspec* item, char* name, short* vol, char* local)
{
    if (!x || !item || !name || !vol)
        return 1;
    item_copy_text(name, MAX_PATH_CHARS, item->name->name);
    *vol = 0;
    // An item without a folder counts as located only when it stands for a patcher held in memory.
    if (item->path == PROJECT_NO_FOLDER) {
        if (item->patcher) {
            *vol = PROJECT_NO_FOLDER;
            return 0;
        }
        return 1;
    }
    // The watcher is asked before the recorded path, and a folder it reports is taken without
    // checking the disk.
    if (item->watcher && filewatcher_getpath(item->watcher)) {
        *vol = filewatcher_getpath(item->watcher);
        return 0;
    }
    if (item->path && path_exists(item->path, name)) {
        *vol = item->path;
        return 0;
    }
    long ntypes = 0;
    t_fourcc* types = nullptr;
    char owned = 0;
    // The general kind "file" adds no type list, so the search below gets zero types.
    if (item->kind && item->kind != gensym("file"))
        filekind_getfiletypes(item->kind, &ntypes, &types, &owned);
    long result = 1;
    t_fourcc type = 0;
    if (item->local) {
        short found = 0;
        if (project_doresolvefile(x, name, &found) == 0) {
            // Found through the project itself, so no fixed folder is recorded and later calls
            // resolve it anew.
            item->path = 0;
            *vol = found;
            result = 0;
        } else {
            // local is both input and output: its value is handed to the search as a starting
            // point, 1 if the caller gave none, and the search's answer is passed back.
            char where = local ? *local : 1;
            if (project_locatefile_flags(x, name, &found, &type, types, ntypes, &where, 0) == 0) {
                // The folder is remembered only if the search still reports the file as local.
                item->path = where ? found : 0;
                *vol = found;
                if (local)
                    *local = where;
                result = 0;
            }
        }
    } else {
        char where = 0;
        if (local)
            *local = 0;
        short found = 0;
        result = project_locatefile_flags(x, name, &found, &type, types, ntypes, local ? local : &where, 0) == 0 ? 0
                                                                                                                : -1;
        if (result == 0)
            *vol = found;
    }
    // The list is freed only if the lookup said it belongs to the caller.
    if (types && owned)
        sysmem_freeptr(types);
    return result;
}

t_dataspec* project_create_dataspec(t_project* x, symbol* name, symbol* kind, long isexplicit, long local,
                                    long toplevel, short vol)
{
    t_dataspec* item = project_init_dataspec(nullptr, name, kind, isexplicit, local, toplevel, vol);
    if (!item)
        return nullptr;
    char found[MAX_PATH_CHARS] = "";
    short foundvol = 0;
    char where = local ? 1 : 0;
    if (project_locate_dataspec(x, item, found, &foundvol, &where) != 0) {
        // A file that is not found still gives an item, marked missing, so the project can list
        // it. Null is returned only for a failed allocation or a refused file.
        item->missing = 1;
        item->kind = kind && kind->name[0] ? kind : gensym("file");
        return item;
    }
    if (foundvol > 0 && !project_is_device(x)) {
        // Freed directly rather than with project_free_dataspec, since the item has no watcher,
        // parents or document yet and was never announced.
        sysmem_freeptr(item);
        return nullptr;
    }
    // The file turned up somewhere other than the folder given, so that folder must not be tried
    // first again.
    if (foundvol != vol)
        item->path = 0;
    // The search may hand back another spelling of the name. The item takes it over, and lowername
    // must be rebuilt to match.
    if (std::strcmp(found, item->name->name) != 0) {
        item->name = gensym(found);
        item_copy_text(item->lowername, sizeof item->lowername, found);
        for (char* p = item->lowername; *p; ++p)
            *p = char(std::tolower(static_cast<unsigned char>(*p)));
    }
    symbol* foundkind = nullptr;
    // Now that the folder is known, the kind is taken from the file found there and replaces the
    // one given or guessed from the name.
    if (filekind_getname(found, foundvol, &foundkind) == 0 && foundkind && foundkind->name[0])
        item->kind = foundkind;
    if ((where ? 1 : 0) != item->local) {
        // Records that the caller's idea of local differed from where the file was found.
        item->localchanged = 1;
        item->local = where ? 1 : 0;
    }
    item->missing = 0;
    return item;
}

t_dataspec* project_create_dataspec_forjpatcher(t_project* x, object* patcher)
{
    symbol* name = x && x->name ? x->name : gensym("");
    t_dataspec* item = project_init_dataspec(nullptr, name, gensym("patcher"), 1, 1, 1, PROJECT_NO_FOLDER);
    if (!item)
        return nullptr;
    item->patcher = patcher;
    if (x && patcher) {
        // document and patcher are the same object here, which tells project_free_dataspec not to
        // close it. The count raised below is lowered there.
        item->document = patcher;
        project_update_deps(x, item);
        ++x->openpatchers;
    }
    return item;
}

long project_find_cat(symbol* category, symbol* kind)
{
    return category && kind && project_category_forkind(kind) == category ? 1 : 0;
}

long project_add_dataspec(t_project* x, t_dataspec* item)
{
    if (!x || !item)
        return -1;
    symbol* category = project_category_forkind(item->kind ? item->kind : gensym("file"));
    t_dictionary* inner = category ? project_category_dictionary(x, category) : nullptr;
    // On -1 the item has not been taken over and still belongs to the caller.
    if (!inner)
        return -1;
    char name[MAX_PATH_CHARS];
    short vol = 0;
    project_locate_dataspec(x, item, name, &vol, nullptr);
    // The item is not a kernel object, hence the cast and the data flag. It is listed before the
    // notice goes out, so a receiver can already find it.
    dictionary_appendobject_flags(inner, item->name, reinterpret_cast<object*>(item), DICTIONARY_FLAG_DATA);
    project_watch_dataspec_forfile(x, item, vol);
    item_notify(x, item, "add");
    return 0;
}

t_dataspec* project_spec_from_cat_item_impl(t_project* x, symbol* category, symbol* name, long ignorecase)
{
    t_dictionary* inner = project_category_dictionary(x, category);
    if (!inner || !name)
        return nullptr;
    object* o = nullptr;
    if (dictionary_getobject(inner, name, &o) == 0)
        return reinterpret_cast<t_dataspec*>(o);
    // The exact name wins; the looser search is only a fallback.
    return ignorecase ? project_finditem(x, category, name->name) : nullptr;
}

long project_iterate_specs(t_project* x, t_project_iterfn fn, void* data)
{
    if (!x || !x->items || !fn)
        return 0;
    long count = 0;
    symbol* const* cats = project_categories(&count);
    for (long i = 0; i < count; ++i) {
        t_dictionary* inner = nullptr;
        if (dictionary_getdictionary(x->items, cats[i], reinterpret_cast<object**>(&inner)) != 0 || !inner)
            continue;
        // The walk runs over a copy of the entries, so fn may remove items. Items added to this
        // category meanwhile are not visited.
        const auto entries = project_category_entries(inner);
        bool stopped = false;
        for (auto it = entries.rbegin(); it != entries.rend() && !stopped; ++it) {
            // An item that an earlier call took out is passed over.
            object* now = nullptr;
            // Only the pointers are compared; the copied one may already be freed and must not be
            // followed before this check.
            if (dictionary_getobject(inner, it->first, &now) != 0 || reinterpret_cast<t_dataspec*>(now) != it->second)
                continue;
            const long answer = fn(x, it->second, cats[i], data);
            if (answer == PROJECT_ITER_REMOVE) {
                project_chuck_item(x, inner, it->first);
                project_free_dataspec(x, it->second);
            } else if (answer == PROJECT_ITER_STOP) {
                stopped = true;
            }
        }
        if (stopped)
            return -1;
    }
    return 0;
}

void project_delete_dataspec(t_project* x, t_dataspec* item, long force)
{
    if (!x || !item)
        return;
    // Other items still need this one, so it is kept and only loses its explicit mark. It goes
    // once its last parent does. Items that depended on it are released now.
    if (!force && item->parents) {
        project_iterate_specs(x, &itfn_delete_dataspec, item);
        item->isexplicit = 0;
        return;
    }
    t_dictionary* inner = nullptr;
    symbol* key = nullptr;
    const bool listed = find_entry(x, item, &inner, &key);
    if (listed)
        project_chuck_item(x, inner, key);
    // Done after unlisting, so the walk does not meet the item, but before freeing, because the
    // callback reads its name.
    project_iterate_specs(x, &itfn_delete_dataspec, item);
    // An item that was in no category is not freed and stays with the caller.
    if (listed)
        project_free_dataspec(x, item);
}

void project_chuck_item(t_project* x, t_dictionary* inner, symbol* key)
{
    project_lookup_hold hold(x);
    // Only the entry goes; the item is left for the caller to free.
    dictionary_chuckentry(inner, key);
}

t_filewatcher* project_swap_watcher(t_project* x, t_dataspec* item, t_filewatcher* w)
{
    project_lookup_hold hold(x);
    t_filewatcher* old = item->watcher;
    item->watcher = w;
    // The old watcher is returned so that it is freed after the hold has ended.
    return old;
}

void project_free_dataspec(t_project* x, t_dataspec* item)
{
    if (!item)
        return;
    t_project_itemnotice notice{};
    short vol = 0;
    // The name and folder are collected first because the notice is sent after the item's memory
    // is gone. While the whole project is being freed, no search is made.
    if (x && !x->freeing && project_locate_dataspec(x, item, notice.name, &vol, nullptr) == 0)
        notice.vol = vol;
    else
        item_copy_text(notice.name, sizeof notice.name, item->name->name);
    if (t_filewatcher* w = project_swap_watcher(x, item, nullptr))
        filewatcher_free(w);
    if (item->parents)
        object_free(item->parents);
    item->parents = nullptr;
    if (object* doc = item->document) {
        // Cleared before the document is told to close, so nothing that runs during the close
        // finds it through this item.
        item->document = nullptr;
        // A patcher the item merely stands for is neither detached nor closed, though it still
        // counts as open until here.
        if (doc != item->patcher) {
            if (x)
                object_detach_byptr(x, doc);
            object_method(doc, gensym("wclose"));
        }
        if (x) {
            --x->openpatchers;
            if (x->autoorganize && !x->freeing)
                project_organize(x, 0);
        }
    }
    sysmem_freeptr(item);
    if (x)
        object_notify(x, gensym("delete"), &notice);
}

void project_update_deps(t_project* x, t_dataspec* item)
{
    // May free items, even the one passed in if it is listed, not explicit and has no parents.
    project_iterate_specs(x, &itfn_update_deps1, item);
    project_iterate_specs(x, &itfn_update_deps2, nullptr);
}

long project_itfn_free(t_project*, t_dataspec*, symbol*, void*)
{
    // The walk does the unlisting and freeing on this answer.
    return PROJECT_ITER_REMOVE;
}

long project_itfn_counttoplevel(t_project*, t_dataspec* item, symbol*, void* data)
{
    auto* count = static_cast<t_project_toplevelcount*>(data);
    if (item->toplevel && count) {
        ++count->count;
        // only is set while the count is exactly 1: a second top-level item makes it null again.
        // The caller must start with a zeroed record.
        count->only = count->count == 1 ? item : nullptr;
    }
    return PROJECT_ITER_GOON;
}

long project_itfn_disablewatchers(t_project* x, t_dataspec* item, symbol*, void*)
{
    // Without a watcher the item is located by its recorded path or by a search.
    if (t_filewatcher* w = project_swap_watcher(x, item, nullptr))
        filewatcher_free(w);
    return PROJECT_ITER_GOON;
}

long project_itfn_clearmarks(t_project*, t_dataspec* item, symbol*, void*)
{
    item->marked = 0;
    return PROJECT_ITER_GOON;
}
