// The package module's state and the helpers its files share.
#include <strings.h>

#include "kiv/fileref.h"
#include "kiv/json.h"
#include "kiv/path.h"
#include "kiv/quittask.h"
#include "kiv/symbol.h"
#include "packages/packages_state.h"
#include "shell/startup_state.h"

namespace kiv::app::packages {

namespace {

// Keeps the single State object that the package functions share, with small readers over
// dictionaries and folders. The two setters store path texts and clear roots_set; the next
// set_up_roots turns those texts into folder ids, kept both in named fields and in the roots list.
// info_of and key_ignoring_case search the table that packages_path_build fills. reset, which
// set_up_roots registers as a quit task, frees the held objects and puts the defaults back.
constexpr const char* kInfoFile = "package-info.json";

}  // namespace

State& state()
{
    static State s;
    return s;
}

bool active()
{
    return !g_kiv_safemode && !state().suspended;
}

const char* text_entry(t_dictionary* d, const char* key)
{
    const char* text = nullptr;
    // Entries holding a dictionary or an atom array are turned away before the string getter sees
    // them, so a value of the wrong shape reads as null.
    if (!d || dictionary_entryisdictionary(d, gensym(key)) || dictionary_entryisatomarray(d, gensym(key)))
        return nullptr;
    return dictionary_getstring(d, gensym(key), &text) == 0 ? text : nullptr;
}

t_atom_long long_entry(t_dictionary* d, const char* key, t_atom_long def)
{
    t_atom_long v = def;
    if (d)
        dictionary_getdeflong(d, gensym(key), &v, def);
    return v;
}

t_dictionary* dictionary_entry(t_dictionary* d, const char* key)
{
    object* o = nullptr;
    if (!d || !dictionary_entryisdictionary(d, gensym(key)) || dictionary_getdictionary(d, gensym(key), &o) != 0)
        return nullptr;
    return reinterpret_cast<t_dictionary*>(o);
}

void each_entry(t_dictionary* d, const std::function<bool(symbol*, t_dictionary*)>& fn)
{
    if (!d)
        return;
    long count = 0;
    symbol** keys = nullptr;
    dictionary_getkeys_ordered(d, &count, &keys);
    // fn runs inside the loop condition, so a false answer ends the walk before the next key; the
    // keys are still freed below.
    for (long i = 0; i < count && fn(keys[i], dictionary_entry(d, keys[i]->name)); ++i) {
    }
    if (keys)
        dictionary_freekeys(d, count, keys);
}

void each_item(short folder, short openflags, short takeflags, const std::function<bool(const char*, uint32_t)>& fn)
{
    t_folderstate* items = path_openfolder_flags(folder, openflags);
    if (!items)
        return;
    uint32_t type = 0;
    char name[MAX_FILENAME_CHARS];
    // The name buffer is overwritten for each item, so fn must copy or intern a name it wants to
    // keep.
    while (path_foldernextfile(items, &type, name, takeflags) && fn(name, type)) {
    }
    path_closefolder(items);
}

t_dictionary* info_of(symbol* name)
{
    return state().table ? dictionary_entry(state().table, name->name) : nullptr;
}

short vol_of(t_dictionary* info)
{
    return static_cast<short>(long_entry(info, "vol", 0));
}

t_dictionary* read_info(short folder)
{
    if (!path_exists(folder, kInfoFile))
        return nullptr;
    t_dictionary* d = nullptr;
    if (dictionary_read(kInfoFile, folder, &d) != 0)
        return nullptr;
    return d;
}

void set_up_roots()
{
    State& s = state();
    if (s.roots_set)
        return;
    // The flag goes up before the work, so a nested call made from below returns at once.
    s.roots_set = true;
    s.roots.clear();
    s.app_root = s.second_root = s.user_folder = PACKAGES_NO_FOLDER;
    short* remembered[] = {&s.app_root, &s.second_root, &s.user_folder};
    const std::string* texts[] = {&s.root_names[0], &s.root_names[1], &s.user_folder_name};
    for (int i = 0; i < 3; ++i) {
        short folder = 0;
        char name[MAX_FILENAME_CHARS] = "";
        // A text counts only when it resolves to a folder with no file name left over. An empty or
        // failing text leaves its field at PACKAGES_NO_FOLDER and adds no root.
        if (!texts[i]->empty() && path_frompathname(texts[i]->c_str(), &folder, name) == 0 && folder && !name[0]) {
            *remembered[i] = folder;
            s.roots.push_back(folder);
        }
    }
    if (!s.quittask) {
        quittask_install(&reset, nullptr);
        s.quittask = true;
    }
    packages_initpaths();
}

void reset(void*)
{
    State& s = state();
    if (s.watcher)
        object_free(s.watcher);
    if (s.packages_object)
        object_free(s.packages_object);
    if (s.table)
        object_free(s.table);
    if (s.prefs)
        object_free(s.prefs);
    if (s.translation)
        object_free(s.translation);
    // Besides clearing the freed pointers, this brings back the default root names and drops the
    // quittask flag, so a later set_up_roots installs the task again.
    s = State{};
}

// The first key of the table equal to the name ignoring case, or null.
symbol* key_ignoring_case(symbol* name)
{
    symbol* found = nullptr;
    each_entry(state().table, [&](symbol* key, t_dictionary*) {
        if (strncasecmp(key->name, name->name, kMaxName) == 0)
            found = key;
        return !found;
    });
    return found;
}

}  // namespace kiv::app::packages

namespace kiv::app {

namespace {

// The roots and their watcher are set up again on next use.
void roots_changed()
{
    packages::State& s = packages::state();
    s.roots_set = false;
    if (s.watcher) {
        object_free(s.watcher);
        // Cleared so that reset does not free the same watcher twice.
        s.watcher = nullptr;
    }
}

}  // namespace

void packages_set_root_names(const char* first, const char* second)
{
    packages::State& s = packages::state();
    // Null becomes an empty text, which set_up_roots skips, so passing null switches that root
    // off.
    s.root_names[0] = first ? first : "";
    s.root_names[1] = second ? second : "";
    roots_changed();
}

void packages_set_user_folder_name(const char* folder)
{
    packages::state().user_folder_name = folder ? folder : "";
    roots_changed();
}

}  // namespace kiv::app
