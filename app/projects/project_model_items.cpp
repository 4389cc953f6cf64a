// The category model's answers about one item: its flag word, tooltip, contextual menu and
// menu choices, drops of dragged items, parent marks and the implicit items of a patcher.
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "kiv/dictionary.h"
#include "kiv/filewatcher.h"
#include "kiv/folders.h"
#include "kiv/fileops.h"
#include "kiv/fileref.h"
#include "kiv/hashtab.h"
#include "kiv/locatefile.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/translate.h"
#include "projects/project_class_internal.h"
#include "projects/project_items.h"
#include "projects/project_load.h"
#include "projects/project_model.h"
#include "projects/project_organize.h"

namespace {

// Answers questions about a single project item and carries out what the user picks for it.
// project_item_menu and project_item_menuresult are tied by position alone: the first returns
// texts whose places in the vector are the case numbers of the second, so both must change
// together. Changes to an item end with qelem_set(x->update), which leaves the refresh to the
// queue element. The file choices also run after_copy, so that listeners, file watchers and open
// patchers follow the file to its new folder.
bool opens_as_patcher(const t_dataspec* item)
{
    return item->kind == gensym("patcher") || item->kind == gensym("helpfile");
}

// The lookup takes a writable buffer, so it gets a copy of the name; a result of 0 means found.
// The folder and type it fills in are dropped.
bool found_globally(const char* name)
{
    char text[MAX_PATH_CHARS];
    std::snprintf(text, sizeof text, "%s", name);
    short vol = 0;
    t_fourcc type = 0;
    return locatefile_extended_flags_internal(text, &vol, &type, nullptr, 0, LOCATEFILE_NODEFAULTPATH) == 0;
}

bool in_own_search_path(t_project* x, const char* name)
{
    char text[MAX_PATH_CHARS];
    std::snprintf(text, sizeof text, "%s", name);
    short vol = 0;
    return project_doresolvefile(x, text, &vol) == 0;
}

// Looks by name through the project folder and the folders below it, so a copy in another
// category's folder counts as well.
bool in_project_folder(t_project* x, const char* name)
{
    short vol = 0;
    return project_path_resolvefile_recursive(name, project_getprojectfolder_impl(x, 1), &vol) == 0;
}

// Runs once the item's fields are settled. Listeners hear of the change first, then the item is
// watched in folder vol, and last project_itfn_updatepathids locates each item again. The notice
// lives on this stack frame, so a listener must copy what it wants to keep.
void after_copy(t_project* x, t_dataspec* item, short vol)
{
    t_project_itemnotice notice{};
    std::snprintf(notice.name, sizeof notice.name, "%s", item->name->name);
    notice.vol = vol;
    object_notify(x, gensym("modified"), &notice);
    project_watch_dataspec_forfile(x, item, vol);
    qelem_set(x->update);
    project_iterate_specs(x, &project_itfn_updatepathids, nullptr);
}

void reveal_item(t_project* x, t_dataspec* item)
{
    char name[MAX_PATH_CHARS];
    short vol = 0;
    // A copy goes to the lookup, which can write through the pointer, so revealing an item leaves
    // its own local flag as it was.
    char local = item->local;
    if (project_locate_dataspec(x, item, name, &vol, &local) != 0)
        return;
    if (object* ws = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("workspace"), 0, nullptr))) {
        object_method(ws, gensym("revealinfinder"), reinterpret_cast<void*>(t_atom_long(vol)), name);
        freeobject(ws);
    }
}

}  // namespace

// Fields count as set when nonzero, whatever their value. A toplevel, explicit, local item gives 1
// + 2 + 4 = 7. The PARENT bit comes from marked, which project_mark_parents sets.
long project_item_flags(const t_dataspec* item)
{
    return (item->toplevel ? PROJECT_ITEM_TOPLEVEL : 0) | (item->isexplicit ? PROJECT_ITEM_EXPLICIT : 0) |
           (item->local ? PROJECT_ITEM_LOCAL : 0) | (item->missing ? PROJECT_ITEM_MISSING : 0) |
           (item->localchanged ? PROJECT_ITEM_LOCALCHANGED : 0) | (item->marked ? PROJECT_ITEM_PARENT : 0);
}

// Gives the bare name for an item without a file, a translated message when the file can't be
// located, and otherwise the full path in conformed style.
std::string project_item_pathtext(t_project* x, t_dataspec* item)
{
    if (item->missing || item->path == PROJECT_NO_FOLDER)
        return item->name->name;
    char name[MAX_PATH_CHARS];
    short vol = 0;
    char text[MAX_PATH_CHARS] = "";
    if (project_locate_dataspec(x, item, name, &vol, nullptr) != 0 || path_topathname(vol, name, text) != 0) {
        char out[MAX_PATH_CHARS];
        std::snprintf(out, sizeof out, gensym_tr("unable to locate %s")->name, item->name->name);
        return out;
    }
    char conformed[MAX_PATH_CHARS] = "";
    path_nameconform(text, conformed, 3, 3);
    return conformed;
}

// Works by name within one category: entries matching the dragged name are taken out, then one
// item is appended and moved to its place. A null target, or one not in the category, leaves it at
// the end.
long project_model_drop(t_project* x, symbol* category, symbol* target, symbol* dragged, symbol* role, bool ownview)
{
    t_dictionary* inner = project_category_dictionary(x, category);
    if (!inner || !dragged || !dragged->name[0])
        return 0;
    long targetindex = -1, formerindex = -1, index = 0;
    t_dataspec* taken = nullptr;
    for (const auto& [key, item] : project_category_entries(inner)) {
        if (target && key == target)
            targetindex = index;
        // The match ignores case, so dropping "Main" takes out an existing "main" and the category
        // does not end up with both.
        if (strcasecmp(key->name, dragged->name) == 0) {
            project_chuck_item(x, inner, key);
            // A drag inside the view keeps the first matching item itself, with its flags and open
            // document; a drop from elsewhere frees the match and builds a new item below.
            if (ownview && !taken) {
                taken = item;
                formerindex = index;
            } else {
                project_free_dataspec(x, item);
            }
        }
        ++index;
    }
    if (!taken) {
        long count = 0;
        symbol* const* cats = project_categories(&count);
        // Only the first item to enter an empty first category becomes toplevel. count is tested
        // first, so cats[0] is not read from an empty list.
        const long toplevel = count && category == cats[0] && dictionary_getentrycount(inner) == 0;
        taken = project_create_dataspec(x, dragged, role, 1, 0, toplevel, 0);
        if (!taken)
            return 1;
    }
    dictionary_appendobject_flags(inner, taken->name, reinterpret_cast<object*>(taken), DICTIONARY_FLAG_DATA);
    if (targetindex >= 0) {
        // Taking the item out moved the later entries up by one. With A, B, C and A dragged before
        // C, target 2 and former 0 give 1, and the order becomes B, A, C.
        if (formerindex >= 0 && formerindex < targetindex)
            --targetindex;
        project_reorderitem(x, inner, taken->name, targetindex);
    }
    qelem_set(x->update);
    return 1;
}

std::vector<std::string> project_item_menu(t_project* x, t_dataspec* item)
{
    if (!x || !item)
        return {};
    const bool device = project_is_device(x) != 0;
    if (device && item->path == PROJECT_NO_FOLDER)
        return {"Open"};
    // The short menu keeps the positions of the full one, so "Remove From Project" is still choice
    // 3.
    if (!project_has_realfolder(x, true) || item->missing || item->path == PROJECT_NO_FOLDER)
        return {"(Open", "(Reveal in Finder", "-", "Remove From Project"};
    const char* name = item->name->name;
    std::vector<std::string> m = {"Open", "Reveal in Finder", "-",
                                  item->isexplicit ? "Remove From Project" : "Include in Project"};
    // Choice 4 is pushed in both branches, disabled where it does not apply, because leaving it
    // out would shift the later choices.
    if (item->isexplicit && opens_as_patcher(item))
        m.push_back(item->toplevel ? "Don't Open on Project Load" : "Open on Project Load");
    else
        m.push_back("(Open on Project Load");
    // Each branch pushes exactly two texts, for choices 5 and 6, which keeps "Update Dependencies"
    // at 7.
    if (item->local) {
        m.push_back(found_globally(name) ? "Use Global Version" : "(Use Global Version");
        m.push_back(in_project_folder(x, name) ? "(Copy to Project Folder, Overwriting Existing"
                                               : "Copy to Project Folder");
    } else if (!in_own_search_path(x, name)) {
        m.push_back("Copy To Project Folder");
        m.push_back("(Copy To Project Folder, Overwriting Existing");
    } else if (in_project_folder(x, name)) {
        m.push_back("Use Version in Project Folder");
        m.push_back("Copy to Project Folder, Overwriting Existing");
    } else {
        m.push_back("Use Version in Project Search Path");
        m.push_back("Copy To Project Folder");
    }
    m.push_back(opens_as_patcher(item) ? "Update Dependencies" : "(Update Dependencies");
    return m;
}

void project_item_menuresult(t_project* x, t_dataspec* item, symbol* category, t_atom_long index)
{
    switch (index) {
    case 0:
        project_open_dataspec_vis(x, item, 1);
        break;
    case 1:
        reveal_item(x, item);
        break;
    case 3:
        // The selection is dropped before the item can be deleted, so the view does not hold on to
        // it. After project_delete_dataspec the item must not be touched.
        if (x->viewbox)
            object_method(x->viewbox, gensym("deselect"));
        if (item->isexplicit)
            project_delete_dataspec(x, item, 0);
        else
            item->isexplicit = 1;
        qelem_set(x->update);
        break;
    case 4:
        item->toplevel = item->toplevel ? 0 : 1;
        qelem_set(x->update);
        break;
    case 5:
    case 6: {
        char name[MAX_PATH_CHARS];
        std::snprintf(name, sizeof name, "%s", item->name->name);
        short vol = 0;
        t_fourcc type = 0;
        // Choice 5 looks for the version the item does not use now: a local item (1) searches with
        // 0, a global one with 1. Choice 6 searches for the current version. If nothing is found,
        // the item stays unchanged.
        char local = index == 5 ? !item->local : item->local;
        if (project_locatefile_flags(x, name, &vol, &type, nullptr, 0, &local, 0) != 0)
            break;
        short copied = vol;
        if (index == 6) {
            const short sub = project_getpathforcategory(x, category);
            if (!sub || path_copyfile(vol, name, sub, name) != 0)
                break;
            copied = sub;
            // The cache is rebuilt after the copy, so that the lookups in after_copy can find the
            // new file.
            project_pathcache_rebuild(x);
            item->local = 1;
            item->path = 0;
        } else {
            // Going from global to local copies a file that lies outside the project folder into
            // it, and copied receives the new folder. A file already inside only has its flag
            // flipped.
            if (!item->local && !path_inpath(vol, project_getprojectfolder_impl(x, 1))) {
                project_copylocalfile(x, category, name, vol, &copied);
                item->path = 0;
            }
            item->local = item->local ? 0 : 1;
        }
        after_copy(x, item, copied);
        break;
    }
    case 7:
        if (opens_as_patcher(item)) {
            project_update_deps(x, item);
            qelem_set(x->update);
        }
        break;
    default:
        break;
    }
}

// Sets marks but clears none, so old ones are the caller's to reset. Parents no longer in the
// project are skipped; the key array is freed here, the symbols in it are not.
void project_mark_parents(t_project* x, t_dataspec* item)
{
    t_atom_long n = 0;
    symbol** keys = nullptr;
    if (!item->parents || hashtab_getkeys(item->parents, &n, &keys) != 0)
        return;
    for (long i = 0; i < n; ++i)
        if (t_dataspec* parent = project_finditem_anywhere(x, keys[i]->name))
            parent->marked = 1;
    if (keys)
        sysmem_freeptr(keys);
}

// Lists the implicit items that have name among their parents, across all categories, but answers
// only when asked about the first one. The result is a code in a pointer: null for success, -1 for
// nothing to list, -4 when the atom array can't be allocated.
void* project_model_implicititems(t_project* x, symbol* category, symbol* name, long* count, atom** out)
{
    if (count)
        *count = 0;
    if (out)
        *out = nullptr;
    long ncats = 0;
    symbol* const* cats = project_categories(&ncats);
    if (!x || !ncats || category != cats[0] || !name)
        return reinterpret_cast<void*>(t_atom_long(-1));
    std::vector<t_project_implicitref*> refs;
    t_hashtab_entry* entry = nullptr;
    for (long i = 0; i < ncats; ++i)
        for (const auto& [key, item] : project_category_entries(project_category_dictionary(x, cats[i]))) {
            if (item->isexplicit || !item->parents || hashtab_lookupentry(item->parents, name, &entry) != 0)
                continue;
            auto* ref = reinterpret_cast<t_project_implicitref*>(sysmem_newptrclear(sizeof(t_project_implicitref)));
            if (!ref)
                continue;
            ref->category = cats[i];
            ref->name = key;
            refs.push_back(ref);
        }
    if (refs.empty())
        return reinterpret_cast<void*>(t_atom_long(-1));
    auto* atoms = reinterpret_cast<atom*>(sysmem_newptrclear(long(sizeof(atom) * refs.size())));
    if (!atoms) {
        for (auto* r : refs)
            sysmem_freeptr(r);
        return reinterpret_cast<void*>(t_atom_long(-4));
    }
    for (size_t i = 0; i < refs.size(); ++i)
        atom_setobj(atoms + i, refs[i]);
    if (count)
        *count = long(refs.size());
    // With out given, the caller owns the array and each reference in it. Without it, both are
    // freed here and only the count is reported.
    if (out)
        *out = atoms;
    else {
        for (auto* r : refs)
            sysmem_freeptr(r);
        sysmem_freeptr(atoms);
    }
    return nullptr;
}
