// Adding an existing file to a project with its placement rules, the order of items, and the
// category sub-folders of the project folder.
#include <cstdio>
#include <cstring>
#include <string>

#include "kiv/classfind.h"
#include "kiv/dictionary.h"
#include "kiv/filekind.h"
#include "kiv/fileops.h"
#include "kiv/fileref.h"
#include "kiv/folders.h"
#include "kiv/locatefile.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "projects/project_class_internal.h"
#include "projects/project_items.h"
#include "projects/project_load.h"

namespace {

bool addfile_has_name(t_project* x)
{
    if (x->name && x->name->name[0])
        return true;
    object_warn(reinterpret_cast<object*>(x), "project has invalid name (project_has_path()): what went wrong?");
    return false;
}

// Turns PROJECT_NO_FOLDER into 0, so callers have one value to test for "no folder on disk".
short addfile_real_folder(t_project* x)
{
    const short folder = project_getprojectfolder_impl(x, 1);
    return folder == PROJECT_NO_FOLDER ? 0 : folder;
}

// Refuses the externals that cannot go into a project.
bool refused_external(const char* name)
{
    if (classfilename_getproperty(name, gensym("q52factoryexternal")) == gensym("yes")) {
        object_warn(nullptr, "%s: cannot add Q52 factory externals to projects", name);
        return true;
    }
    if (classfilename_getproperty(name, gensym("q52excludefromcollectives")) == gensym("yes")) {
        object_warn(nullptr, "%s: cannot add excluded external to projects", name);
        return true;
    }
    return false;
}

}  // namespace

// Returns the project's sub-folder named after the category, making it when it is not there yet; 0
// when the project has no name or folder, or the sub-folder could not be made.
short project_getpathforcategory(t_project* x, symbol* category)
{
    if (!x || !category || !addfile_has_name(x))
        return 0;
    const short folder = addfile_real_folder(x);
    if (!folder)
        return 0;
    short sub = 0;
    if (path_getpath(folder, category->name, &sub) == 0 && sub)
        return sub;
    // The project's watchers are stopped while its own folder is changed. They start again whether
    // or not the creation worked, which is why the result waits in made.
    project_filewatchers_stop(x);
    const short made = path_createfolder(folder, category->name, &sub) == 0 ? sub : 0;
    project_filewatchers_start(x);
    return made;
}

// Success shows only in out: it stays 0 unless the copy was made, and project_add_file takes 0 as
// a failure.
void project_copylocalfile(t_project* x, symbol* category, const char* name, short source, short* out)
{
    if (out)
        *out = 0;
    const short sub = project_getpathforcategory(x, category);
    if (!sub || path_copyfile(source, name, sub, name) != 0)
        return;
    if (out)
        *out = sub;
    project_pathcache_rebuild(x);
}

// Moves an entry in front of the one now at index, counted before the move. With a b c d, moving d
// to 1 re-appends d, b, c and gives a d b c; moving a to 2 gives b a c d. An index at or past the
// count moves the entry to the end. Returns -1 for bad input, else 0.
long project_reorderitem(t_project* x, t_dictionary* category, symbol* name, long index)
{
    if (!x || !category || !name || index < 0 || !dictionary_hasentry(category, name))
        return -1;
    long n = 0;
    symbol** keys = nullptr;
    dictionary_getkeys_ordered(category, &n, &keys);
    symbol* before = index < n ? keys[index] : nullptr;
    if (before == name) {
        dictionary_freekeys(category, n, keys);
        return 0;
    }
    // Every entry from the one at index on, the moved one first, goes to the end in order.
    object* moved = nullptr;
    dictionary_getobject(category, name, &moved);
    // The entry is taken out but its value must stay alive, since the same pointer is appended
    // again on the next line.
    dictionary_chuckentry(category, name);
    dictionary_appendobject_flags(category, name, moved, DICTIONARY_FLAG_DATA);
    if (before)
        for (long k = index; k < n; ++k) {
            // The moved entry already stands at the end, ahead of those that follow; moving it
            // again would put it behind some of them.
            if (keys[k] == name)
                continue;
            object* o = nullptr;
            dictionary_getobject(category, keys[k], &o);
            dictionary_chuckentry(category, keys[k]);
            dictionary_appendobject_flags(category, keys[k], o, DICTIONARY_FLAG_DATA);
        }
    dictionary_freekeys(category, n, keys);
    return 0;
}

// Returns 1 with the new item in out, or 0 with out null, both when the file is refused and when
// the project already has it. Positive folder ids, PROJECT_NO_FOLDER among them, are refused; 0
// means the folder is not known.
long project_add_file(t_project* x, const char* name, short folder, symbol* before, t_dataspec** out)
{
    if (out)
        *out = nullptr;
    if (!x || !name || !name[0] || folder > 0)
        return 0;
    symbol* kind = nullptr;
    if (filekind_getname(name, folder, &kind) != 0 || !kind || !kind->name[0])
        kind = gensym("file");
    symbol* category = project_category_forkind(kind);
    t_dictionary* inner = category ? project_category_dictionary(x, category) : nullptr;
    if (!inner)
        return 0;
    if (category == gensym("externals") && refused_external(name))
        return 0;
    if (t_dataspec* existing = project_finditem_anywhere(x, name)) {
        // A present item is kept and at most becomes explicit; a missing one is deleted, and a
        // fresh record takes its place.
        if (!existing->missing) {
            if (!existing->isexplicit) {
                existing->isexplicit = 1;
                qelem_set(x->update);
            }
            return 0;
        }
        project_delete_dataspec(x, existing, 1);
    }
    char local = 1;
    short stored = 0;
    short known = folder;
    const short projectfolder = addfile_real_folder(x);
    // With autolocalize on and a project folder at hand, a file outside that folder is copied into
    // its category's sub-folder. From then on known names the copy's folder, so the checks below
    // look at the copy.
    if (x->autolocalize && x->name && x->name->name[0] && projectfolder) {
        if (!folder || !path_inpath(folder, projectfolder)) {
            short copied = 0;
            project_copylocalfile(x, category, name, folder, &copied);
            if (!copied)
                return 0;
            known = copied;
        }
    } else {
        addfile_has_name(x);
        char found[MAX_FILENAME_CHARS];
        std::snprintf(found, sizeof found, "%s", name);
        short vol = 0;
        t_fourcc type = 0;
        short own = 0;
        // The folder is stored only when no lookup would lead back to it. For folder -12: if the
        // general search answers -12, the item is not local and stores 0; if only the project's
        // lookup answers -12, it is local and stores 0; if neither does, it is local and stores
        // -12.
        if (locatefile_extended_flags_internal(found, &vol, &type, nullptr, 0, LOCATEFILE_NODEFAULTPATH) == 0 &&
            vol == folder) {
            local = 0;
        } else {
            // The lookup takes a writable buffer, so the name is put back before the second
            // search.
            std::snprintf(found, sizeof found, "%s", name);
            if (project_doresolvefile(x, found, &own) != 0 || own != folder)
                stored = folder;
        }
    }
    long count = 0;
    symbol* const* cats = project_categories(&count);
    // Only the first item of the first category becomes the top-level one.
    const long toplevel = category == (count ? cats[0] : nullptr) && dictionary_getentrycount(inner) == 0;
    t_dataspec* item = nullptr;
    // With a known folder the file must exist there, and its kind is read again from that place,
    // falling back to the kind found earlier.
    if (known) {
        if (known > 0 || !path_exists(known, name))
            return 0;
        symbol* there = nullptr;
        if (filekind_getname(name, known, &there) != 0 || !there || !there->name[0])
            there = kind;
        item = project_init_dataspec(nullptr, gensym(name), there, 1, local, toplevel, stored);
    } else {
        item = project_create_dataspec(x, gensym(name), kind, 1, local, toplevel, stored);
    }
    if (!item)
        return 0;
    // Appended before any reordering, because project_reorderitem refuses a name the category does
    // not hold. The value is a t_dataspec, not a real object, hence the data flag.
    dictionary_appendobject_flags(inner, item->name, reinterpret_cast<object*>(item), DICTIONARY_FLAG_DATA);
    if (before && before->name[0]) {
        long n = 0;
        symbol** keys = nullptr;
        dictionary_getkeys_ordered(inner, &n, &keys);
        for (long k = 0; k < n; ++k)
            if (keys[k] == before) {
                // The new item is already last in keys, so k is the place it should take: adding c
                // before b to a b gives keys a b c, k = 1 and the order a c b. When before is not
                // found, the item stays last.
                project_reorderitem(x, inner, item->name, k);
                break;
            }
        if (keys)
            dictionary_freekeys(inner, n, keys);
    }
    char located[MAX_PATH_CHARS];
    short vol = 0;
    project_locate_dataspec(x, item, located, &vol, nullptr);
    // The notice lives on the stack, so a receiver may use it only during the notification.
    t_project_itemnotice notice{};
    std::snprintf(notice.name, sizeof notice.name, "%s", located);
    notice.vol = vol;
    object_notify(x, gensym("add"), &notice);
    project_watch_dataspec_forfile(x, item, vol);
    if (out)
        *out = item;
    return 1;
}
