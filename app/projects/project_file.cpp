// The project file: a project as a dictionary (its settings, its items and its search path)
// and back.
#include "projects/project_file.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/fileref.h"
#include "kiv/linklist.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/utf.h"
#include "classes/method_call.h"
#include "projects/project_class_internal.h"
#include "projects/project_items.h"
#include "projects/project_relpath.h"
#include "shell/key_state.h"

using kiv::objects::as_method;

namespace {

// Converts a project to a dictionary and applies such a dictionary back to a project. Writing puts
// the settings in one dictionary, then nests the explicit items by category and the search-path
// slots under numbered keys. Reading keeps a fixed order: name, settings, project folder, search
// path, path cache, then items, because stored folders are resolved against the project folder and
// items are looked up in the project as they are added. A folder is stored as a full path and,
// where possible, also relative to the project folder, so it can still be found after the project
// moves.
symbol* pfsym(const char* s)
{
    return gensym(s);
}

// True while Command and Shift are both down. The search-path reader passes the answer on with
// each slot it adds, and project_deserialize leaves the stored open actions alone while they are
// held.
bool file_bypass_keys()
{
    return CmdKeyDown() && ShiftKeyDown();
}

// Needs a non-null project. A null name symbol and an empty name both count as no name.
bool file_has_name(t_project* x)
{
    return x->name && x->name->name[0];
}

// Brings a path into the default style for storing. If path_nameconform fails, the text comes back
// unchanged, and null becomes an empty string, so the result can go straight into a dictionary.
std::string portable(const char* text)
{
    char out[MAX_PATH_CHARS] = "";
    if (!text || !text[0] || path_nameconform(text, out, PATH_STYLE_DEFAULT, PATH_TYPE_DATABASE) != 0)
        return text ? text : "";
    return out;
}

// The relative form of a portable path from the project folder; empty when it cannot be made.
std::string relative_form(t_project* x, const std::string& target)
{
    if (!file_has_name(x)) {
        object_warn(reinterpret_cast<object*>(x), "project has invalid name (project_has_path()): what went wrong?");
        return {};
    }
    const short folder = project_getprojectfolder_impl(x, 1);
    // rfind with a start of 0 matches at the very beginning only, so this is a prefix test for
    // either case of the first letter. Such targets, like those of a project without a folder, are
    // stored with their full path alone.
    if (!folder || folder == PROJECT_NO_FOLDER || target.rfind("Q52:/", 0) == 0 || target.rfind("q52:/", 0) == 0)
        return {};
    char out[MAX_PATH_CHARS] = "";
    return path_torelativepath(folder, target.c_str(), out) == 0 ? out : std::string();
}

// A folder given as a path name, or relative to the project folder (no folders made); 0 when
// neither resolves.
short resolve_folder(t_project* x, const char* pathname, const char* relative)
{
    short vol = 0;
    char name[MAX_PATH_CHARS] = "";
    const short folder = project_getprojectfolder_impl(x, 1);
    // The relative form is tried first, so a project moved together with its folders finds them at
    // the new place before the old full path is consulted. A name left over in the buffer means
    // the path did not end at a folder, and that result is refused.
    if (relative && relative[0] && folder && folder != PROJECT_NO_FOLDER &&
        path_fromrelativepath(folder, relative, name, &vol, 0) == 0 && !name[0])
        return vol;
    if (pathname && pathname[0] && path_frompathname(pathname, &vol, name) == 0 && !name[0])
        return vol;
    return 0;
}

// Writes 0 or 1 whatever the field holds, so a value such as 4 is stored as 1.
void append_flag(t_dictionary* d, const char* key, long value)
{
    dictionary_appendlong(d, pfsym(key), value ? 1 : 0);
}

// A missing key leaves the field as it was, so the value the project already has acts as the
// default. Any nonzero number is read as 1.
void read_flag(t_dictionary* d, const char* key, char* field)
{
    t_atom_long v = 0;
    if (dictionary_getlong(d, pfsym(key), &v) == 0)
        *field = v ? 1 : 0;
}

// Copies the conformed text into a std::string and releases the block, so callers here have
// nothing to free. A missing key and an empty text look the same to them.
std::string conformed_text(t_dictionary* d, const char* key)
{
    char* text = project_dictionary_getconformedstring(d, pfsym(key));
    if (!text)
        return {};
    std::string s = text;
    sysmem_freeptr(text);
    return s;
}

// Checks the type before fetching, so null covers a null dictionary, a missing key and an entry
// that is not a dictionary. Callers skip such entries, and none of them frees the result.
t_dictionary* pf_dict_entry(t_dictionary* d, symbol* key)
{
    object* o = nullptr;
    return d && dictionary_entryisdictionary(d, key) && dictionary_getdictionary(d, key, &o) == 0
               ? reinterpret_cast<t_dictionary*>(o)
               : nullptr;
}

// Settles the project's name and leaves the file's own name in stored, which stays empty for a
// device inside a patcher. The caller uses stored in its version warning.
void read_name(t_project* x, t_dictionary* d, std::string& stored)
{
    // A device inside a patcher takes its name from that patcher's obex entry, not from the file,
    // which matches project_serialize writing no name for devices. Without an entry it gets the
    // empty name, and the check at the end warns as well.
    if (project_is_device(x) && x->parentpatcher) {
        symbol* device = nullptr;
        void* entry = nullptr;
        if (object_obex_lookup(x->parentpatcher, pfsym("##devicename##"), &entry) == 0 && entry)
            device = static_cast<symbol*>(entry);
        if (!device || !device->name[0]) {
            object_warn(reinterpret_cast<object*>(x), "missing device name");
            device = pfsym("");
        }
        x->name = device;
    } else {
        stored = conformed_text(d, "name");
        // The stored name does not replace the project's name, it is just compared with it. With
        // "A" in the file and "B" on the project, the warning says that 'A' has been renamed to
        // 'B' and the project stays "B".
        if (!stored.empty() && file_has_name(x) && stored != x->name->name)
            object_warn(reinterpret_cast<object*>(x), "project '%s' has been renamed to '%s'", stored.c_str(),
                        x->name->name);
    }
    if (!file_has_name(x))
        object_warn(reinterpret_cast<object*>(x), "project has invalid name (project_deserialize()): what went wrong?");
}

// Applies the device path and its type. The type must be settled first, because it decides whether
// automatic organizing stays on and whether the attribute can be edited.
void read_devpath(t_project* x, t_dictionary* d)
{
    t_atom_long type = 0;
    dictionary_getlong(d, pfsym("devpathtype"), &type);
    symbol* devpath = nullptr;
    if (dictionary_getsym(d, pfsym("devpath"), &devpath) != 0 || !devpath)
        devpath = pfsym(".");
    const bool device = project_is_device(x) != 0;
    // The type is kept in the range 0 to 2 for a device and is 0 for other projects. A device with
    // 2 keeps 2, while a device with 5 and a plain project with 2 both end at 0.
    if (!device || type < 0 || type > 2)
        type = 0;
    x->devpathtype = type;
    if (type > 0) {
        // The flag is saved before it is cleared, so that a later pass with type 0 can bring it
        // back in the other branch. Swapping these two lines would lose it.
        x->savedautoorganize = x->autoorganize;
        x->autoorganize = 0;
    } else {
        x->autoorganize = x->savedautoorganize;
    }
    // The third argument disables when it is 1, so "devpath" is open for a device with a type
    // above 0 and locked otherwise. A plain project has "devpathtype" locked too.
    object_attr_setdisabled(x, pfsym("devpath"), device && type > 0 ? 0 : 1);
    if (!device)
        object_attr_setdisabled(x, pfsym("devpathtype"), 1);
    project_organize_setup(x, 0);
    project_set_devpath(x, devpath, 0);
}

void* m_serialize(t_project* x)
{
    return project_serialize(x);
}

void m_deserialize(t_project* x, t_dictionary* d)
{
    project_deserialize(x, d);
}

}  // namespace

// Accepts a value held as a symbol or as a string. Whichever branch supplies the text, the result
// is a block of its own, so the caller can release it with sysmem_freeptr without knowing how it
// was made.
char* project_dictionary_getconformedstring(t_dictionary* d, symbol* key)
{
    atom a;
    if (!d || !key || dictionary_getatom(d, key, &a) != 0)
        return nullptr;
    const char* text = nullptr;
    if (atom_gettype(&a) == atomtype_symbol)
        text = atom_getsym(&a)->name;
    else if (dictionary_getstring(d, key, &text) != 0)
        text = nullptr;
    if (!text)
        return nullptr;
    char* out = nullptr;
    // Conformed text is used when the call reports 1 and gives a block. Otherwise the text is
    // copied as it stands, with its closing zero included in the size, and null is returned if
    // that copy cannot be allocated.
    if (kivstring_conform(text, long(std::strlen(text)), &out, nullptr) == 1 && out)
        return out;
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(sysmem_newptr(long(n)));
    if (copy)
        std::memcpy(copy, text, n);
    return copy;
}

// Builds category, then item name, then entry, in the order project_categories gives. With
// leaveouttoplevel set, items marked toplevel are skipped. Returns null if the outer dictionary
// cannot be made.
t_dictionary* project_serialize_contents(t_project* x, long leaveouttoplevel)
{
    t_dictionary* contents = dictionary_new();
    long count = 0;
    symbol* const* cats = project_categories(&count);
    for (long i = 0; i < count && contents; ++i) {
        t_dictionary* inner = nullptr;
        // Categories without items get no key. One that has items which are all skipped below is
        // still written, as an empty dictionary.
        if (!x->items || dictionary_getdictionary(x->items, cats[i], reinterpret_cast<object**>(&inner)) != 0 ||
            !inner || dictionary_getentrycount(inner) == 0)
            continue;
        t_dictionary* written = dictionary_new();
        long n = 0;
        symbol** keys = nullptr;
        dictionary_getkeys_ordered(inner, &n, &keys);
        for (long k = 0; k < n; ++k) {
            object* o = nullptr;
            if (dictionary_getobject(inner, keys[k], &o) != 0 || !o)
                continue;
            auto* item = reinterpret_cast<t_dataspec*>(o);
            // Items that were not added explicitly are left out, as are those whose path is
            // PROJECT_NO_FOLDER.
            if (!item->isexplicit || item->path == PROJECT_NO_FOLDER || (leaveouttoplevel && item->toplevel))
                continue;
            t_dictionary* entry = dictionary_new();
            dictionary_appendsym(entry, pfsym("kind"), item->kind ? item->kind : pfsym("file"));
            // "local" and "toplevel" are written when set and otherwise omitted. read_item starts
            // both at 0, so a missing key reads back as off.
            if (item->local)
                dictionary_appendlong(entry, pfsym("local"), 1);
            if (item->toplevel)
                dictionary_appendlong(entry, pfsym("toplevel"), 1);
            char name[MAX_PATH_CHARS];
            short vol = 0;
            char full[MAX_PATH_CHARS] = "";
            // The folder is recorded just for items that can be located now. An item that cannot
            // be found keeps its name, kind and flags but has no "singleton", and read_item then
            // creates it with a folder hint of 0.
            if (project_locate_dataspec(x, item, name, &vol, nullptr) == 0 && vol && vol != PROJECT_NO_FOLDER &&
                path_topathname(vol, "", full) == 0) {
                t_dictionary* singleton = dictionary_new();
                const std::string boot = portable(full);
                dictionary_appendstring(singleton, pfsym("bootpath"), boot.c_str());
                const std::string relative = relative_form(x, boot);
                if (!relative.empty())
                    dictionary_appendstring(singleton, pfsym("projectrelativepath"), relative.c_str());
                dictionary_appenddictionary(entry, pfsym("singleton"), reinterpret_cast<object*>(singleton));
            }
            dictionary_appenddictionary(written, item->name, reinterpret_cast<object*>(entry));
        }
        if (keys)
            dictionary_freekeys(inner, n, keys);
        dictionary_appenddictionary(contents, cats[i], reinterpret_cast<object*>(written));
    }
    return contents;
}

// Writes the slots in list order under the keys "0", "1" and so on. The project's own slot is left
// out because project_deserialize adds it again after reading the rest.
t_dictionary* project_serialize_searchpath(t_project* x)
{
    t_dictionary* d = dictionary_new();
    long written = 0;
    const t_atom_long n = x->searchpath ? linklist_getsize(x->searchpath) : 0;
    for (t_atom_long i = 0; i < n && d; ++i) {
        auto* slot = static_cast<t_pathslot*>(linklist_getindex(x->searchpath, i));
        if (!slot || slot->self || !slot->path || !slot->path->name[0] || slot->path == pfsym("<none>"))
            continue;
        char full[MAX_PATH_CHARS] = "";
        // A slot with a folder id is stored by the path that id has now. If there is no id or no
        // path for it, the slot's own text is kept, so a folder that is not available at the
        // moment survives saving.
        const char* text = slot->vol && path_topathname(slot->vol, "", full) == 0 ? full : slot->path->name;
        t_dictionary* entry = dictionary_new();
        const std::string boot = portable(text);
        if (!boot.empty())
            dictionary_appendstring(entry, pfsym("bootpath"), boot.c_str());
        const std::string relative = relative_form(x, boot);
        if (!relative.empty())
            dictionary_appendstring(entry, pfsym("projectrelativepath"), relative.c_str());
        dictionary_appendsym(entry, pfsym("label"), slot->name ? slot->name : pfsym(""));
        append_flag(entry, "recursive", slot->recursive);
        append_flag(entry, "enabled", slot->enabled);
        append_flag(entry, "includeincollective", slot->includeincollective);
        dictionary_appenddictionary(d, pfsym(std::to_string(written++).c_str()), reinterpret_cast<object*>(entry));
    }
    return d;
}

t_dictionary* project_serialize(t_project* x)
{
    if (!x)
        return nullptr;
    t_dictionary* d = dictionary_new();
    if (!d)
        return nullptr;
    // A device takes its name from its patcher when read, so no name is stored for it.
    if (!project_is_device(x))
        dictionary_appendsym(d, pfsym("name"), x->name ? x->name : pfsym(""));
    // The format version. project_deserialize warns about anything above 1 but still reads it, so
    // a change here must go together with the test there.
    dictionary_appendlong(d, pfsym("version"), 1);
    // Dates are stored as seconds and turned back into date structures by systime_secondstodate on
    // reading.
    dictionary_appendlong(d, pfsym("creationdate"), t_atom_long(systime_datetoseconds(&x->created)));
    dictionary_appendlong(d, pfsym("modificationdate"), t_atom_long(systime_datetoseconds(&x->modified)));
    atom rect[4];
    for (int i = 0; i < 4; ++i)
        atom_setfloat(rect + i, x->viewrect[i]);
    dictionary_appendatoms(d, pfsym("viewrect"), 4, rect);
    append_flag(d, "autoorganize", x->autoorganize);
    append_flag(d, "hideprojectwindow", x->hideprojectwindow);
    append_flag(d, "showdependencies", x->showdependencies);
    append_flag(d, "autolocalize", x->autolocalize);
    if (x->browsertext && x->browsertext->name[0])
        dictionary_appendsym(d, pfsym("browsertext"), x->browsertext);
    dictionary_appenddictionary(d, pfsym("contents"), reinterpret_cast<object*>(project_serialize_contents(x, 0)));
    dictionary_appenddictionary(d, pfsym("layout"), reinterpret_cast<object*>(dictionary_new()));
    dictionary_appenddictionary(d, pfsym("searchpath"), reinterpret_cast<object*>(project_serialize_searchpath(x)));
    append_flag(d, "detailsvisible", x->detailsvisible);
    dictionary_appendlong(d, pfsym("aqvdtype"), x->aqvdtype);
    append_flag(d, "readonly", x->readonly);
    dictionary_appendlong(d, pfsym("devpathtype"), x->devpathtype);
    // "." stands in for a missing device path, the same default that read_devpath uses.
    dictionary_appendsym(d, pfsym("devpath"), x->devpath ? x->devpath : pfsym("."));
    dictionary_appendlong(d, pfsym("sortmode"), x->sortmode);
    append_flag(d, "viewmode", x->viewmode);
    append_flag(d, "includepackages", x->includepackages);
    // Empty actions are not written. The reader also ignores an empty text, so either way the
    // project's actions stay as they are.
    if (x->openactions && x->openactions[0])
        dictionary_appendstring(d, pfsym("openactions_internal"), x->openactions);
    return d;
}

// Fills out from one saved entry without changing the project. The struct is reset first, so a
// field whose key is missing holds 0 or the empty label, and entry is stored as the pointer given.
void project_searchpath_getproperties(t_project* x, t_dictionary* entry, t_project_savedslot* out)
{
    *out = t_project_savedslot{};
    out->label = pfsym("");
    out->entry = entry;
    // An entry with a "path" key is read from that key, and "bootpath" is used when there is none.
    // project_serialize_searchpath writes "bootpath".
    const std::string boot = conformed_text(entry, dictionary_hasentry(entry, pfsym("path")) ? "path" : "bootpath");
    const std::string relative = conformed_text(entry, "projectrelativepath");
    // Says that the entry carries a relative path, not that the path led to a folder. That answer
    // is in found.
    out->hasrelative = relative.empty() ? 0 : 1;
    // A frozen device does not resolve its folders: vol stays 0, found stays 0 and the stored text
    // becomes the path.
    const short vol = project_is_frozendevice(x, nullptr) ? 0 : resolve_folder(x, boot.c_str(), relative.c_str());
    char full[MAX_PATH_CHARS] = "";
    if (vol && path_topathname(vol, "", full) == 0) {
        out->path = pfsym(full);
        out->found = 1;
    } else {
        // An unresolved folder keeps its stored text, so the slot can still be added and saved
        // again.
        out->path = pfsym(boot.c_str());
    }
    symbol* label = nullptr;
    if (dictionary_getsym(entry, pfsym("label"), &label) == 0 && label)
        out->label = label;
    t_atom_long v = 0;
    out->recursive = dictionary_getlong(entry, pfsym("recursive"), &v) == 0 && v;
    v = 0;
    out->enabled = dictionary_getlong(entry, pfsym("enabled"), &v) == 0 && v;
    v = 0;
    out->includeincollective = dictionary_getlong(entry, pfsym("includeincollective"), &v) == 0 && v;
}

// Adds the saved slots to the project's list without clearing it first; project_deserialize does
// that. Entries that are not dictionaries are passed over.
void project_deserialize_searchpath(t_project* x, t_dictionary* searchpath)
{
    long n = 0;
    symbol** keys = nullptr;
    dictionary_getkeys_ordered(searchpath, &n, &keys);
    // The keys are read once before the loop, so letting go of them halfway cannot treat some
    // slots differently from others.
    const bool held = file_bypass_keys();
    for (long i = 0; i < n; ++i) {
        t_dictionary* entry = pf_dict_entry(searchpath, keys[i]);
        if (!entry)
            continue;
        t_project_savedslot slot;
        project_searchpath_getproperties(x, entry, &slot);
        project_searchpath_doadd(x, slot.path, slot.recursive, -1, slot.enabled, slot.includeincollective,
                                 slot.hasrelative, slot.label, entry, held ? 1 : 0);
    }
    // The key array is released after the loop because each pass still reads from it.
    if (keys)
        dictionary_freekeys(searchpath, n, keys);
}

namespace {

// Runs deferred, after read_item has queued it. It receives the item's name instead of its
// pointer, since the item may have been replaced or removed by then, and looks it up again.
void pf_open_toplevel(t_project* x, symbol* name, long, atom*)
{
    // The project may have been freed between queuing and running, so this test must come before
    // anything touches it.
    if (object_isnogood(x))
        return;
    symbol* category = project_category_forkind(pfsym("patcher"));
    // A patcher of that name is preferred, and a help file is tried when there is none. If neither
    // is found, nothing opens.
    t_dataspec* item = project_spec_from_cat_item_impl(x, category, name, 0);
    if (!item)
        item = project_spec_from_cat_item_impl(x, project_category_forkind(pfsym("helpfile")), name, 0);
    if (item)
        project_open_dataspec(x, item);
}

// Turns one stored entry into a project item. An item already present is updated or replaced, so
// reading the same contents again does not add it twice.
void read_item(t_project* x, symbol* key, t_dictionary* entry)
{
    char* conformed = nullptr;
    symbol* name = key;
    // The key is conformed so that names written with different Unicode forms compare equal in the
    // lookup below. If conforming fails, the key is used as it is.
    if (kivstring_conform(key->name, long(std::strlen(key->name)), &conformed, nullptr) == 1 && conformed) {
        name = pfsym(conformed);
        sysmem_freeptr(conformed);
    }
    t_atom_long local = 0, toplevel = 0;
    dictionary_getlong(entry, pfsym("local"), &local);
    dictionary_getlong(entry, pfsym("toplevel"), &toplevel);
    symbol* kind = nullptr;
    // A missing or empty kind is passed on as null, so project_create_dataspec receives no kind
    // from the file.
    if (dictionary_getsym(entry, pfsym("kind"), &kind) != 0 || !kind || !kind->name[0])
        kind = nullptr;
    short hint = 0;
    if (t_dictionary* singleton = pf_dict_entry(entry, pfsym("singleton"))) {
        const std::string boot = conformed_text(singleton, "bootpath");
        const std::string relative = conformed_text(singleton, "projectrelativepath");
        short vol = 0;
        char rest[MAX_PATH_CHARS] = "";
        const short folder = project_getprojectfolder_impl(x, 1);
        // Unlike resolve_folder, the full path is tried first here and the relative one second.
        // Either counts only when it ends at a folder, and the hint stays 0 when neither does.
        if (!boot.empty() && path_frompathname(boot.c_str(), &vol, rest) == 0 && !rest[0])
            hint = vol;
        else if (!relative.empty() && folder && folder != PROJECT_NO_FOLDER &&
                 path_fromrelativepath(folder, relative.c_str(), rest, &vol, 0) == 0 && !rest[0])
            hint = vol;
    }
    if (t_dataspec* existing = project_finditem_anywhere(x, name->name)) {
        // An item that is present keeps its own location and kind, and takes just the three flags.
        // The folder hint is not used for it.
        if (!existing->missing) {
            existing->isexplicit = 1;
            existing->local = local ? 1 : 0;
            existing->toplevel = toplevel ? 1 : 0;
            return;
        }
        // A missing item gives way to a new one, so the stored folder hint gets a chance to locate
        // the file.
        project_delete_dataspec(x, existing, 1);
    }
    t_dataspec* item = project_create_dataspec(x, name, kind, 1, local, toplevel, hint);
    if (!item)
        return;
    if (project_add_dataspec(x, item) != 0) {
        object_error(reinterpret_cast<object*>(x), "project: error adding dataspec for %s (invalid data type)",
                     name->name);
        // The item was not taken by the project, so it is still this function's to free.
        project_free_dataspec(nullptr, item);
        return;
    }
    // Opening waits until later through defer_low, so no window opens while the rest of the
    // contents is still being read. Setting noautoopen stops it.
    if (item->toplevel && (item->kind == pfsym("patcher") || item->kind == pfsym("helpfile")) && !x->noautoopen)
        defer_low(x, reinterpret_cast<method>(reinterpret_cast<void (*)()>(&pf_open_toplevel)), item->name, 0, nullptr);
}

}  // namespace

// Reads the items category by category. The category key serves just for the warning: read_item is
// not told about it and works from the entry's own "kind".
void project_deserialize_contents(t_project* x, t_dictionary* contents)
{
    long ncats = 0;
    symbol** cats = nullptr;
    dictionary_getkeys_ordered(contents, &ncats, &cats);
    long known = 0;
    symbol* const* names = project_categories(&known);
    for (long c = 0; c < ncats; ++c) {
        t_dictionary* inner = pf_dict_entry(contents, cats[c]);
        if (!inner)
            continue;
        std::string lower = cats[c]->name;
        // The cast to unsigned char matters because std::tolower is undefined for negative values,
        // which a plain char can hold for non-ASCII bytes. A key such as "Media" is compared as
        // "media".
        for (char& ch : lower)
            ch = char(std::tolower(static_cast<unsigned char>(ch)));
        bool found = false;
        for (long i = 0; i < known; ++i)
            found = found || lower == names[i]->name;
        // An unknown category is reported, but its items are read all the same.
        if (!found)
            object_warn(reinterpret_cast<object*>(x), "invalid category %s in project %s", cats[c]->name,
                        x->name ? x->name->name : "");
        long n = 0;
        symbol** keys = nullptr;
        dictionary_getkeys_ordered(inner, &n, &keys);
        for (long k = 0; k < n; ++k)
            if (t_dictionary* entry = pf_dict_entry(inner, keys[k]))
                read_item(x, keys[k], entry);
        if (keys)
            dictionary_freekeys(inner, n, keys);
    }
    if (cats)
        dictionary_freekeys(contents, ncats, cats);
}

// Does nothing without a project or a dictionary. Steps are ordered by what they need: the device
// path comes before the project folder, the folder before the search path, and the path cache
// before the contents.
void project_deserialize(t_project* x, t_dictionary* d)
{
    if (!x || !d)
        return;
    std::string stored;
    read_name(x, d, stored);
    t_atom_long version = 0;
    if (dictionary_getlong(d, pfsym("version"), &version) == 0 && version > 1)
        object_warn(reinterpret_cast<object*>(x), "project %s created with a newer version of Kiv",
                    !stored.empty() ? stored.c_str() : (x->name ? x->name->name : ""));
    t_atom_long seconds = 0;
    if (dictionary_getlong(d, pfsym("creationdate"), &seconds) == 0)
        systime_secondstodate(seconds, &x->created);
    if (dictionary_getlong(d, pfsym("modificationdate"), &seconds) == 0)
        systime_secondstodate(seconds, &x->modified);
    long ac = 0;
    atom* av = nullptr;
    // Takes at most four numbers. If the file holds two, the other two coordinates keep their
    // present values.
    if (dictionary_getatoms(d, pfsym("viewrect"), &ac, &av) == 0 && av)
        for (long i = 0; i < ac && i < 4; ++i)
            x->viewrect[i] = atom_getfloat(av + i);
    read_flag(d, "preferlocal", &x->preferlocal);
    read_flag(d, "hideprojectwindow", &x->hideprojectwindow);
    read_flag(d, "showdependencies", &x->showdependencies);
    read_flag(d, "autolocalize", &x->autolocalize);
    read_flag(d, "detailsvisible", &x->detailsvisible);
    symbol* text = nullptr;
    // A missing text clears the field, unlike the flags above, which keep their value when the key
    // is absent.
    x->browsertext = dictionary_getsym(d, pfsym("browsertext"), &text) == 0 && text ? text : pfsym("");
    // A nonzero value already on the project wins over the stored one.
    if (x->aqvdtype == 0) {
        t_atom_long type = 0;
        dictionary_getlong(d, pfsym("aqvdtype"), &type);
        x->aqvdtype = type;
    }
    // Starts at 1, so a file without the key gives a read-only project.
    t_atom_long readonly = 1;
    dictionary_getlong(d, pfsym("readonly"), &readonly);
    x->readonly = readonly ? 1 : 0;
    read_devpath(x, d);
    x->folder = project_getprojectfolder_impl(x, 1);
    t_atom_long organize = 0;
    if (dictionary_getlong(d, pfsym("autoorganize"), &organize) == 0)
        x->autoorganize = x->savedautoorganize = organize ? 1 : 0;
    // Old slots go before the stored ones are added, otherwise reading again would pile up
    // duplicates.
    linklist_clear(x->searchpath);
    if (t_dictionary* searchpath = pf_dict_entry(d, pfsym("searchpath")))
        project_deserialize_searchpath(x, searchpath);
    // The project's own slot is not in the file, so it is added here, whether or not a search path
    // was stored.
    project_searchpath_addself(x);
    // The cache is rebuilt once the slot list is complete and before the contents are read, so
    // that items are located through the new folders.
    project_pathcache_rebuild(x);
    if (t_dictionary* contents = pf_dict_entry(d, pfsym("contents")))
        project_deserialize_contents(x, contents);
    t_atom_long v = 0;
    if (dictionary_getlong(d, pfsym("sortmode"), &v) == 0)
        x->sortmode = v;
    read_flag(d, "viewmode", &x->viewmode);
    read_flag(d, "includepackages", &x->includepackages);
    const char* actions = nullptr;
    // With both keys held, or without a stored text, the project keeps the actions it has.
    if (!file_bypass_keys() && dictionary_getstring(d, pfsym("openactions_internal"), &actions) == 0 && actions &&
        actions[0]) {
        if (x->openactions)
            sysmem_freeptr(x->openactions);
        // The project gets a copy of its own, released with sysmem_freeptr when it is next
        // replaced. If the allocation fails, the field is left null.
        const size_t n = std::strlen(actions) + 1;
        x->openactions = static_cast<char*>(sysmem_newptr(long(n)));
        if (x->openactions)
            std::memcpy(x->openactions, actions, n);
    }
    if (!project_is_frozendevice(x, nullptr))
        project_organize_setup(x, 1);
}

// Both are registered as atomtype_cant because they take C pointers, and one returns a pointer,
// instead of working on a list of atoms.
void project_file_addmethods(kivclass* c)
{
    class_addmethod(c, as_method(&m_serialize), "serialize", atomtype_cant, 0);
    class_addmethod(c, as_method(&m_deserialize), "deserialize", atomtype_cant, 0);
}
