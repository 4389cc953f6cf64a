// The install list: "packages_install/packages_install.json" in the Settings folder, with the
// items it names, written when an install or a removal needs a restart and carried out, then
// deleted, at the next start.
#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/fileops.h"
#include "kiv/fileref.h"
#include "kiv/json.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/stdfolders.h"
#include "kiv/string.h"
#include "kiv/symbol.h"
#include "packages/packages_install.h"
#include "packages/packages_state.h"

namespace kiv::app::packages {

namespace {

// Carries package changes over a restart. One path fills the list: schedule_removal and
// packages_unpack_defertorestart read the stored dictionary, extend its "remove" or "install"
// array and write it back, the latter also copying the item beside the list. The other path,
// run_install_list, replays the entries through packages_removepackage and packages_unpack, then
// clears file and folder away. Between them, the atom helpers accept an entry either as plain text
// or as a dictionary.
constexpr long kListLogLevel = 2;
constexpr const char* kListFolder = "packages_install";
constexpr const char* kListFile = "packages_install.json";

// The install list's folder, made when make is set; 0 when there is none.
short list_folder(bool make)
{
    short settings = 0;
    short folder = 0;
    if (preferences_path(nullptr, make ? 1 : 0, &settings) != 0 || !settings)
        return 0;
    if (make ? path_createfolder(settings, kListFolder, &folder) != 0 : path_getpath(settings, kListFolder, &folder) != 0)
        return 0;
    return folder;
}

// The caller owns the result and frees it. A missing or unreadable file gives an empty dictionary,
// so a first entry and a later one are added the same way.
t_dictionary* read_list(short folder)
{
    t_dictionary* d = nullptr;
    if (path_exists(folder, kListFile) && dictionary_read(kListFile, folder, &d) == 0 && d)
        return d;
    return dictionary_new();
}

// The text of a string atom (a symbol or a string object), or null.
const char* list_atom_text(const atom* a)
{
    if (atom_gettype(a) == atomtype_symbol)
        return atom_getsym(a)->name;
    // This text belongs to the string object and lasts only as long as the dictionary that holds
    // it.
    if (atom_gettype(a) == atomtype_object && atom_getobj(a) && object_classname(atom_getobj(a)) == gensym("string"))
        return string_getptr(static_cast<t_string*>(atom_getobj(a)));
    return nullptr;
}

t_dictionary* list_atom_dictionary(const atom* a)
{
    if (atom_gettype(a) != atomtype_object || !atom_getobj(a) || object_classname(atom_getobj(a)) != gensym("dictionary"))
        return nullptr;
    return static_cast<t_dictionary*>(atom_getobj(a));
}

// The atoms are copied, so the array under the key can be replaced while a caller loops. The
// objects they point to still belong to the dictionary.
std::vector<atom> list_entries(t_dictionary* d, const char* key)
{
    long ac = 0;
    atom* av = nullptr;
    if (dictionary_getatoms(d, gensym(key), &ac, &av) != 0 || !av)
        return {};
    return std::vector<atom>(av, av + ac);
}

// Stores the array under the key: the entries already there, then the new one (a symbol or a
// dictionary the call takes).
void append_entry(t_dictionary* d, const char* key, const atom& added)
{
    // Appending under an existing key replaces its value, so the whole array is rebuilt: with A
    // and B stored, adding C writes A, B, C. Inner dictionaries are cloned because the old ones go
    // with the replaced array. Entries of other kinds are dropped, and duplicates are kept.
    std::vector<atom> entries;
    for (const atom& e : list_entries(d, key)) {
        atom kept = e;
        if (const char* text = list_atom_text(&e))
            atom_setsym(&kept, gensym(text));
        else if (t_dictionary* inner = list_atom_dictionary(&e))
            atom_setobj(&kept, dictionary_clone(inner));
        else
            continue;
        entries.push_back(kept);
    }
    entries.push_back(added);
    dictionary_appendatoms(d, gensym(key), static_cast<long>(entries.size()), entries.data());
}

bool list_item_exists(short folder, const char* name)
{
    short sub = 0;
    // The name is checked before any lookup, so an entry such as "../x" never leads out of the
    // folder. The two lookups cover files and folders.
    return packages_is_single_name(name) && (path_exists(folder, name) || path_getpath(folder, name, &sub) == 0);
}

void install_entry(short folder, const atom& entry)
{
    if (const char* name = list_atom_text(&entry)) {
        if (list_item_exists(folder, name))
            packages_unpack(folder, name, 1, 1);
        return;
    }
    t_dictionary* d = list_atom_dictionary(&entry);
    const char* name = text_entry(d, "name");
    if (!name)
        return;
    const char* unpacked = text_entry(d, "unpacked");
    short sub = 0;
    // The extracted folder is preferred. With name "foo.kivpack" and unpacked "foo", the folder
    // foo is installed if it is there, otherwise the archive foo.kivpack.
    if (unpacked && packages_is_single_name(unpacked) && path_getpath(folder, unpacked, &sub) == 0)
        packages_unpack(folder, unpacked, 1, 1);
    else if (list_item_exists(folder, name))
        packages_unpack(folder, name, 1, 1);
}

}  // namespace

void run_install_list()
{
    short settings = 0;
    const short folder = list_folder(false);
    if (!folder || preferences_path(nullptr, 0, &settings) != 0)
        return;
    t_dictionary* d = nullptr;
    if (path_exists(folder, kListFile) && dictionary_read(kListFile, folder, &d) == 0 && d) {
        // Removals run first, so a package that is both removed and installed in the list ends up
        // installed.
        for (const atom& e : list_entries(d, "remove"))
            if (const char* name = list_atom_text(&e))
                packages_removepackage(gensym(name));
        for (const atom& e : list_entries(d, "install"))
            install_entry(folder, e);
        // The file goes whatever the entries returned, so a failed one is not tried again at the
        // next start.
        path_deletefile(kListFile, folder);
    }
    // The entries' text and inner dictionaries live in d, so it is freed only after both loops.
    if (d)
        object_free(d);
    path_deletefolder(settings, kListFolder);
}

// Adds the name to the "remove" array of the install list.
void schedule_removal(symbol* name)
{
    const short folder = list_folder(true);
    if (!folder)
        return;
    t_dictionary* d = read_list(folder);
    atom a;
    atom_setsym(&a, name);
    append_entry(d, "remove", a);
    dictionary_write(d, kListFile, folder);
    object_free(d);
}

}  // namespace kiv::app::packages

using namespace kiv::app::packages;

extern "C" void packages_unpack_defertorestart(short folder, const char* name, const char* packagename)
{
    const short list = list_folder(true);
    if (list && name && packagename) {
        t_dictionary* d = read_list(list);
        t_dictionary* entry = dictionary_new();
        dictionary_appendstring(entry, gensym("name"), name);
        atom a;
        atom_setobj(&a, entry);
        // The list dictionary now owns the entry. The pointer stays valid until d is freed, which
        // lets "unpacked" be added further down.
        append_entry(d, "install", a);
        short sub = 0;
        const bool is_folder = path_getpath(folder, name, &sub) == 0 && sub;
        // Nothing is copied when the item already lies in the list folder, either because it came
        // from there or because an item of that name was put there before.
        if (folder != list && !list_item_exists(list, name)) {
            if (is_folder)
                path_copyfolder(sub, list, name, 1, nullptr);
            else
                path_copyfile(folder, name, list, name);
        }
        // Written before the extraction, so the item stays scheduled even if unzipping fails.
        dictionary_write(d, kListFile, list);
        // A packed package is extracted now, so that the next start has its folder.
        char archive[MAX_PATH_CHARS] = "";
        char dest[MAX_PATH_CHARS] = "";
        short made = 0;
        object* zip = is_folder ? nullptr : static_cast<object*>(object_new(gensym("nobox"), gensym("kivzlib")));
        // A null result from "unzip" counts as success. If a step fails, the entry gets no
        // "unpacked" key and install_entry falls back to the archive.
        if (zip && path_createfolder(list, packagename, &made) == 0 &&
            path_toabsolutesystempath(list, name, archive) == 0 && path_toabsolutesystempath(made, "", dest) == 0 &&
            object_method(zip, gensym("unzip"), archive, dest) == nullptr) {
            dictionary_appendstring(entry, gensym("unpacked"), packagename);
            dictionary_write(d, kListFile, list);
        }
        if (zip)
            object_free(zip);
        object_free(d);
    }
    kivlogger_log(nullptr, kListLogLevel, "package installer: scheduling '%s' for installation on restart\n",
                  packagename ? packagename : "");
}
