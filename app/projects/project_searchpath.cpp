// A project's search path: its path slots, the own slot first, and the fast path cache built
// from them.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "kiv/eventcontext.h"
#include "kiv/fileref.h"
#include "kiv/folders.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "objects/app_interfaces_files.h"
#include "packages/packages.h"
#include "projects/project_class_internal.h"

namespace {

// Keeps a project's ordered list of path slots and derives from it the cache used for file
// lookups. Adding a folder that is already listed reuses its slot, and the project's own folder is
// placed at index 0. Editing slots does not touch the cache; project_pathcache_rebuild frees the
// old one, repairs slots whose folder is unresolved or misplaced, and adds the enabled ones.
// project_getsearchpath does not use the cache: it collects folder ids directly from the project's
// items and slots.
symbol* none_symbol()
{
    return gensym("<none>");
}

t_pathslot* slot_at(t_project* x, t_atom_long i)
{
    return static_cast<t_pathslot*>(linklist_getindex(x->searchpath, i));
}

// The added slash makes the last component read as a folder. Text that does not resolve to a
// folder gives 0.
short folder_of_text(const std::string& text)
{
    std::string t = text;
    if (t.empty())
        return 0;
    if (t.back() != '/')
        t += '/';
    short id = 0;
    char name[MAX_FILENAME_CHARS] = "";
    return path_frompathname(t.c_str(), &id, name) == 0 && !name[0] ? id : 0;
}

// The folder a slot's text names: "./name" inside the project folder, else an absolute name.
short resolve_slot_path(t_project* x, const char* text)
{
    // "./media" looks up "media" below the project folder, and gives 0 when there is no such
    // folder.
    if (text[0] == '.' && (text[1] == '/' || text[1] == '\\')) {
        const short base = project_getprojectfolder_impl(x, 1);
        short sub = 0;
        return base && path_getpath(base, text + 2, &sub) == 0 ? sub : 0;
    }
    return folder_of_text(text);
}

// Unresolved slots have vol 0, so a search for 0 would find the first of those; the caller here
// passes only a resolved folder.
t_atom_long find_slot_by_vol(t_project* x, short vol)
{
    for (t_atom_long i = 0, n = linklist_getsize(x->searchpath); i < n; ++i)
        if (slot_at(x, i)->vol == vol)
            return i;
    return -1;
}

// Declared early because cache_add and its callback cache_add_one call each other.
void cache_add(t_project* x, short vol, long recursive);

void cache_add_one(short folder, void* data)
{
    // Recursion is off here, so a visited folder does not start another walk of its own.
    cache_add(static_cast<t_project*>(data), folder, 0);
}

void cache_add(t_project* x, short vol, long recursive)
{
    // When the cache does not take the folder, the database and the sub-folders are left alone
    // too.
    if (pathcache_fast_addfolder(x->pathcache, vol) != 0)
        return;
    if (!x->nodatabase) {
        eventcontext_begin(EVENTCONTEXT_KIND_UNKNOWN, 0, 0, x);
        interface_kivdb_addfolder(vol);
        eventcontext_end();
    }
    if (recursive)
        project_walk_subfolders(vol, &cache_add_one, x);
}

// Looks for the last part of the slot's path directly inside base. If it is there, the slot is
// rewritten: with "media" as the last part, the text becomes "./media" and vol the folder found.
// Otherwise the slot stays as it was.
void reanchor(t_pathslot* slot, short base)
{
    char last[MAX_FILENAME_CHARS] = "";
    path_lastname(slot->path->name, last);
    short sub = 0;
    if (!base || !last[0] || path_getpath(base, last, &sub) != 0 || !sub)
        return;
    slot->path = gensym((std::string("./") + last).c_str());
    slot->vol = sub;
}

// The package folders of a project's "packages" sub-folder that the package table knows there.
void add_packages(t_project* x, short folder)
{
    short packages = 0;
    if (path_getpath(folder, "packages", &packages) != 0 || !packages)
        return;
    const char* const* subs = packages_getsearchpaths();
    if (!subs)
        return;
    t_folderstate* state = path_openfolder_flags(packages, 0);
    if (!state)
        return;
    t_fourcc type = 0;
    char name[MAX_FILENAME_CHARS];
    while (path_foldernextfile(state, &type, name, FOLDER_NEXT_PACKAGE_FOLD)) {
        short pkg = 0;
        // A folder counts only when the package table maps its name to this very folder; a package
        // of the same name located elsewhere does not qualify.
        if (path_getpath(packages, name, &pkg) != 0 || !pkg || packages_getpackagepath(name) != pkg)
            continue;
        // The list of sub-folder names ends with a null pointer.
        for (const char* const* s = subs; *s; ++s) {
            short sub = 0;
            if (path_getpath(pkg, *s, &sub) == 0 && sub)
                cache_add(x, sub, 1);
        }
    }
    path_closefolder(state);
}

}  // namespace

long project_searchpath_doadd(t_project* x, symbol* path, long recursive, long index, long enabled,
                              long includeincollective, long relativeflags, symbol* name, t_dictionary* d,
                              long noresolve)
{
    if (!x || !x->searchpath)
        return -1;
    const bool empty = !path || !path->name[0] || path == none_symbol();
    short vol = empty ? 0 : resolve_slot_path(x, path->name);
    t_pathslot* slot = nullptr;
    if (vol) {
        const t_atom_long at = find_slot_by_vol(x, vol);
        if (at >= 0) {
            slot = slot_at(x, at);
            // The slot is unlinked but its memory kept for reuse, so index below refers to the
            // list without it.
            linklist_chuckindex(x->searchpath, at);
        }
    } else if (!empty && !d) {
        // Text that names no folder is refused unless a dictionary is given; then the slot is kept
        // with vol 0 and found 0. The dictionary is only tested for null here.
        return -1;
    }
    const short projectfolder = project_getprojectfolder_impl(x, 1);
    if (vol && vol == projectfolder && project_is_frozendevice(x, nullptr)) {
        // A reused slot is already out of the list, so nothing else would free it.
        if (slot)
            sysmem_freeptr(slot);
        return -1;
    }
    if (!slot)
        slot = reinterpret_cast<t_pathslot*>(sysmem_newptrclear(sizeof(t_pathslot)));
    if (!slot)
        return -1;
    slot->project = x;
    slot->path = empty ? none_symbol() : path;
    // With noresolve the folder id is withheld, but found still records that the lookup succeeded.
    slot->vol = noresolve ? 0 : vol;
    slot->recursive = recursive ? 1 : 0;
    slot->enabled = enabled ? 1 : 0;
    slot->includeincollective = includeincollective ? 1 : 0;
    slot->name = name ? name : gensym("");
    slot->found = vol ? 1 : 0;
    // Bit 0x80 asks for relative to be worked out here: a resolved folder counts as relative when
    // it lies in the project folder, an unresolved one when its text starts with "./". Without
    // that bit the given value is stored as it is.
    if (relativeflags & 0x80) {
        if (vol)
            slot->relative = projectfolder && path_inpath(vol, projectfolder) ? 1 : 0;
        else
            slot->relative = !empty && std::strncmp(path->name, "./", 2) == 0 ? 1 : 0;
    } else {
        slot->relative = char(relativeflags);
    }
    // The project's own folder overrides the caller's choices: it is always enabled and recursive,
    // and goes to the front whatever index was asked for.
    if (vol && vol == projectfolder) {
        slot->recursive = 1;
        slot->enabled = 1;
        slot->self = 1;
        slot->includeincollective = 0;
        linklist_insertindex(x->searchpath, slot, 0);
        return 0;
    }
    slot->self = 0;
    // A negative or too large index appends. With three slots, both -1 and 3 put the new one at
    // index 3.
    if (index < 0 || index >= linklist_getsize(x->searchpath)) {
        linklist_append(x->searchpath, slot);
        return long(linklist_getsize(x->searchpath) - 1);
    }
    linklist_insertindex(x->searchpath, slot, index);
    return index;
}

void project_searchpath_addself(t_project* x)
{
    if (!x || !x->searchpath)
        return;
    if (!x->name || !x->name->name[0])
        object_warn(reinterpret_cast<object*>(x), "project has invalid name (project_has_path()): what went wrong?");
    short folder = x->folder;
    // Both 0 and PROJECT_NO_FOLDER mean that there is no folder yet.
    if (!folder || folder == PROJECT_NO_FOLDER) {
        folder = project_getprojectfolder_impl(x, 1);
        if (!folder || folder == PROJECT_NO_FOLDER)
            return;
    }
    char text[MAX_PATH_CHARS] = "";
    if (path_toabsolutesystempath(folder, "", text) != 0)
        return;
    // Old own slots go only once the new path is known, so a failure above leaves them in place.
    // Walking backwards keeps the remaining indexes valid after each deletion.
    for (t_atom_long i = linklist_getsize(x->searchpath) - 1; i >= 0; --i)
        if (slot_at(x, i)->self)
            linklist_deleteindex(x->searchpath, i);
    project_searchpath_doadd(x, gensym(text), 1, -1, 1, 0, 0, gensym(""), nullptr, 0);
}

void project_pathcache_free(t_project* x)
{
    project_lookup_hold hold(x);
    if (!x || !x->pathcache)
        return;
    // The database entries are removed before the cache is freed, because the cache supplies the
    // list of folders. The list holds folder ids stored as pointer values, not addresses, and is
    // freed here.
    if (t_linklist* paths = pathcache_fast_getpaths(x->pathcache)) {
        for (t_atom_long i = 0, n = linklist_getsize(paths); i < n; ++i)
            interface_kivdb_removefolder(short(reinterpret_cast<t_atom_long>(linklist_getindex(paths, i))));
        object_free(paths);
    }
    pathcache_fast_free(x->pathcache);
    x->pathcache = nullptr;
}

void project_pathcache_rebuild(t_project* x)
{
    if (!x)
        return;
    // Lookups on other threads wait for the whole rebuild, never seeing a cache half made.
    project_lookup_hold hold(x);
    const short folder = project_getprojectfolder_impl(x, 1);
    const bool real = folder < 0;
    // This takes the lookup hold a second time, so the hold has to allow nesting on one thread.
    project_pathcache_free(x);
    x->pathcache = pathcache_fast_new(0);
    if (!x->pathcache || !x->searchpath)
        return;
    std::set<short> added;
    for (t_atom_long i = 0, n = linklist_getsize(x->searchpath); i < n; ++i) {
        t_pathslot* slot = slot_at(x, i);
        // A slot marked relative is out of place when its folder is not inside a real project
        // folder. Such slots, and unresolved ones in a real project, are looked up again by last
        // name, under the project folder or else the default folder.
        const bool outside = slot->vol && slot->relative && !(real && path_inpath(slot->vol, folder));
        if ((!slot->vol && real) || outside)
            reanchor(slot, real ? folder : path_getdefault());
        if (!slot->vol)
            continue;
        // Folders inside the project folder are left to the own slot, which is always recursive.
        if (real && !slot->self && path_inpath(slot->vol, folder))
            continue;
        // The folder is noted before the enabled test, so when two slots share a folder, the first
        // one decides.
        if (!added.insert(slot->vol).second || pathcache_fast_containsfolder(x->pathcache, slot->vol))
            continue;
        if (slot->enabled && slot->found)
            cache_add(x, slot->vol, slot->recursive);
    }
    if (real)
        add_packages(x, folder);
}

// Item folders come first, then each enabled slot followed by its sub-folders if it is recursive.
// A repeated id keeps its first place: items in -3 and -3 with a slot at -4 give -3, -4.
long project_getsearchpath(t_project* x, short** out)
{
    std::vector<short> ids;
    std::set<short> seen;
    auto take = [&](short id) {
        if (id && seen.insert(id).second)
            ids.push_back(id);
    };
    project_foreach_item(
        x,
        [](t_dataspec* item, void* data) {
            // A lambda used as a plain callback cannot capture, so the collecting function travels
            // through the data pointer.
            if (!item->missing && item->path != PROJECT_NO_FOLDER)
                (*static_cast<decltype(take)*>(data))(item->path);
        },
        &take);
    for (t_atom_long i = 0, n = x && x->searchpath ? linklist_getsize(x->searchpath) : 0; i < n; ++i) {
        const t_pathslot* slot = slot_at(x, i);
        if (!slot->enabled || !slot->vol)
            continue;
        take(slot->vol);
        if (slot->recursive) {
            struct Gather {
                decltype(take)* fn;
            } g{&take};
            project_walk_subfolders(
                slot->vol, [](short f, void* data) { (*static_cast<Gather*>(data)->fn)(f); }, &g);
        }
    }
    *out = nullptr;
    // No folders and a failed allocation look alike to the caller: 0 and a null array. Otherwise
    // the caller receives a sysmem block.
    if (ids.empty())
        return 0;
    *out = reinterpret_cast<short*>(sysmem_newptr(ids.size() * sizeof(short)));
    if (!*out)
        return 0;
    std::memcpy(*out, ids.data(), ids.size() * sizeof(short));
    return long(ids.size());
}
