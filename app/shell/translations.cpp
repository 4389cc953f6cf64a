/*
 * Keeps the installed interface translations in one shared state and applies the saved choice at
 * start-up. translation_init comes first: it lists the folders, reads the choice, loads the chosen
 * translation's texts and notes it as current. translation_initpaths then changes the search path
 * for that translation and records its interface files, which translation_getinterfacepath
 * consults. translation_set changes only the name and the saved file, so a new choice shows after
 * a restart. translation_shutdown resets the state, after which translation_init can run again.
 */
#include "shell/translations.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "files/path_lock.h"
#include "files/pathlist_internal.h"
#include "kiv/dictionary.h"
#include "kiv/fileref.h"
#include "kiv/folders.h"
#include "kiv/json.h"
#include "kiv/object.h"
#include "kiv/pathlist.h"
#include "kiv/post.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"
#include "packages/packages.h"
#include "prefs/preferences.h"
#include "shell/relaunch.h"
#include "text/translate.h"

namespace kiv::app {
namespace {

namespace fs = std::filesystem;

// The file translation_set writes, and the first one read_choice tries.
constexpr const char* kChoiceFile = "translation2.kivpref";
// Only read, as a fallback; saving goes to kChoiceFile.
constexpr const char* kOldChoiceFile = "translation.kivpref";
constexpr const char* kVersionFile = "versioninfo.json";

// A translated folder put into the search path in place of an untranslated one.
struct Substitution {
    short path = 0;
    symbol* name = nullptr;
    // Set once another translation has taken this folder off the path, so that
    // translation_shutdown does not remove it a second time.
    bool removed = false;
};

struct Translation {
    // The folder's own name, from which translation_code takes the language code.
    symbol* name = nullptr;
    // Not 0 for a listed translation, since translation_add drops folders without an id.
    short folder = 0;
    std::vector<Substitution> substitutions;
    // 0 when the folder has no readable version file.
    t_atom_long version = 0;
    short docs_removed = 0;
    short docs_added = 0;
    std::vector<short> whole;  // the "tours" and "extras" folders added whole
};

struct TranslationState {
    // Makes later calls of translation_init do nothing until translation_shutdown resets it.
    bool initialised = false;
    bool waiting = false;
    // Held by pointer so that current and in_effect stay valid while the vector grows.
    std::vector<std::unique_ptr<Translation>> translations;
    // Can differ from current: translation_set changes this name at once, while current stays the
    // translation loaded at start-up.
    symbol* current_name = nullptr;
    short folder = 0;
    // Owned here, and kept after start-up so that translation_set can change and write the same
    // dictionary.
    t_dictionary* choice = nullptr;
    // Null while English is used, as English has no folder to load.
    Translation* current = nullptr;
    // The translation whose folders are on the search path, set by translation_switchpaths;
    // translation_shutdown needs it to undo them.
    Translation* in_effect = nullptr;
    short interfaces = 0;
    // File names without their folders, as translation_getinterfacepath compares them.
    std::vector<std::string> interface_files;
};

TranslationState& translations_state()
{
    static TranslationState s;
    return s;
}

symbol* english_name()
{
    return gensym("English (en)");
}

// An empty result stands for id 0 or a folder that cannot be resolved, and callers test for it.
std::string folder_name(short path)
{
    char dir[MAX_PATH_CHARS];
    if (!path || path_toabsolutesystempath(path, "", dir) != 0)
        return {};
    return dir;
}

short folder_id(const fs::path& p)
{
    return files::path_folder_from_name(p.c_str());
}

// The sub-folders of a folder, in name order; dot folders are not listed.
std::vector<fs::path> subfolders(short path)
{
    std::vector<fs::path> out;
    const std::string dir = folder_name(path);
    if (dir.empty())
        return out;
    std::error_code ec;
    // When the folder cannot be opened, the iterator made with ec equals the end, so the loop is
    // skipped and no exception is thrown.
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string leaf = entry.path().filename().string();
        if (!leaf.empty() && leaf[0] != '.' && entry.is_directory(ec))
            out.push_back(entry.path());
    }
    // This order carries over to the list of translations, the preference's choices and the first
    // match in find_translation.
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<fs::path> subfolder_named(short path, const char* name)
{
    const std::string dir = folder_name(path);
    if (dir.empty())
        return std::nullopt;
    std::error_code ec;
    const fs::path p = fs::path(dir) / name;
    if (fs::is_directory(p, ec))
        return p;
    return std::nullopt;
}

// The support folder wins over the shared one; 0 means neither exists, and translation_init then
// lists no translations.
short find_translations_folder()
{
    if (auto p = subfolder_named(path_getsupportpath(), "translations"))
        return folder_id(*p);
    if (auto p = subfolder_named(path_systemkivfolder(), "Translations"))
        return folder_id(*p);
    return 0;
}

bool is_english(const char* name)
{
    return translation_code(name) == "en";
}

// Comparing codes lets a display name from the preference find its folder: "German (de)" matches a
// folder "Deutsch (de)", both giving "de".
bool same_language(const Translation& t, symbol* name)
{
    return t.name == name || translation_code(t.name->name) == translation_code(name->name);
}

Translation* find_translation(symbol* name)
{
    for (auto& t : translations_state().translations)
        if (same_language(*t, name))
            return t.get();
    return nullptr;
}

// A missing file or a missing "version" entry both give 0.
t_atom_long read_version(short folder)
{
    t_dictionary* d = nullptr;
    t_atom_long version = 0;
    if (dictionary_read(kVersionFile, folder, &d) == 0 && d) {
        dictionary_getlong(d, gensym("version"), &version);
        freeobject(reinterpret_cast<object*>(d));
    }
    return version;
}

void write_version(short folder, t_atom_long version)
{
    if (t_dictionary* d = dictionary_new()) {
        dictionary_appendlong(d, gensym("version"), version);
        dictionary_write(d, kVersionFile, folder);
        freeobject(reinterpret_cast<object*>(d));
    }
}

void translation_add(const fs::path& folder, t_atom_long version)
{
    auto t = std::make_unique<Translation>();
    t->folder = folder_id(folder);
    if (!t->folder)
        return;
    t->name = gensym(folder.filename().c_str());
    // -1 asks for the version stored in the folder, as translation_init does; another value is
    // taken as given and written there.
    if (version == -1) {
        t->version = read_version(t->folder);
    } else {
        t->version = version;
        write_version(t->folder, version);
    }
    translations_state().translations.push_back(std::move(t));
}

bool is_translation_file(const std::string& leaf)
{
    if (leaf.find(".csv") != std::string::npos)
        return true;
    // The length test refuses a file named just ".txt".
    return leaf.size() > 4 && leaf.compare(leaf.size() - 4, 4, ".txt") == 0;
}

void translation_read(const Translation& t)
{
    const std::string dir = folder_name(t.folder);
    if (dir.empty())
        return;
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.is_regular_file(ec) && is_translation_file(entry.path().filename().string()))
            files.push_back(entry.path());
    // Later files can replace entries of earlier ones, so the order must not depend on the file
    // system.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files)
        translation_appendfile(file.c_str());
}

// The saved choice: the Settings folder's file, else the old file of the support folder and
// then of the Settings folder.
t_dictionary* read_choice()
{
    short settings = 0;
    // If there is no Settings folder, settings stays 0 and both lookups there are skipped.
    preferences_path(nullptr, 1, &settings);
    t_dictionary* d = nullptr;
    if (settings && dictionary_read(kChoiceFile, settings, &d) == 0 && d)
        return d;
    for (const short folder : {path_getsupportpath(), settings})
        if (folder && dictionary_read(kOldChoiceFile, folder, &d) == 0 && d)
            return d;
    return nullptr;
}

void search_remove(short path, bool with_subfolders)
{
    // Callers pass 0 for a folder that has no counterpart, so this is an ordinary case.
    if (!path)
        return;
    // The search path is a shared list; the lock is held for this one change, not for a whole
    // substitution.
    files::PathListsLock hold;
    path_remove(&g_path_pathlist_search, path, with_subfolders ? 1 : 0);
}

void search_add(short path)
{
    if (!path)
        return;
    files::PathListsLock hold;
    path_build(&g_path_pathlist_search, path, 1);
}

// Puts each sub-folder of a translated folder in place of the untranslated one of its name,
// recursively; where the untranslated folder has none, the translated one is only added.
void substitute_subpaths(Translation& t, short translated, short untranslated)
{
    for (const fs::path& sub : subfolders(translated)) {
        const short id = folder_id(sub);
        if (!id)
            continue;
        // Recorded before the path is changed, because translation_shutdown takes off just what is
        // listed here.
        t.substitutions.push_back({id, gensym(sub.filename().c_str()), false});
        // Stays 0 when no untranslated folder has this name; search_remove then does nothing, and
        // the levels below are only added.
        short old = 0;
        if (untranslated)
            if (auto p = subfolder_named(untranslated, sub.filename().c_str()))
                old = folder_id(*p);
        search_remove(old, true);
        search_add(id);
        substitute_subpaths(t, id, old);
    }
}

void substitute_named(Translation& t, short translated, const char* kind)
{
    short untranslated = 0;
    // Without an untranslated folder of this kind, the translated sub-folders are still added.
    if (path_sysnameinpath(kind, &untranslated) != 0)
        untranslated = 0;
    substitute_subpaths(t, translated, untranslated);
}

// Unlike substitute_subpaths this walks the untranslated side and one level only: a translated
// sub-folder is used only if "docs" has one of the same name.
void switch_docpaths(Translation& t, short translated)
{
    short untranslated = 0;
    if (path_sysnameinpath("docs", &untranslated) != 0)
        return;
    for (const fs::path& sub : subfolders(untranslated)) {
        const std::string leaf = sub.filename().string();
        auto ours = subfolder_named(translated, leaf.c_str());
        if (!ours)
            continue;
        short old = 0;
        // When the name cannot be looked up, the sub-folder found on disk supplies the id.
        if (path_sysnameinpath(leaf.c_str(), &old) != 0)
            old = folder_id(sub);
        search_remove(old, true);
        const short added = folder_id(*ours);
        search_add(added);
        t.docs_removed = old;
        t.docs_added = added;
    }
}

// "tours" and "extras": the translated folder replaces the untranslated one whole.
short replace_whole(Translation& t, short translated, const char* kind)
{
    // The sub-folders are exchanged first, one by one, so the folder itself can then be removed
    // without them; untranslated sub-folders with no translated counterpart stay on the path.
    substitute_named(t, translated, kind);
    short untranslated = 0;
    if (path_sysnameinpath(kind, &untranslated) == 0)
        search_remove(untranslated, false);
    search_add(translated);
    t.whole.push_back(translated);
    return translated;
}

void record_interface_files(const fs::path& folder)
{
    TranslationState& s = translations_state();
    std::error_code ec;
    // increment(ec) reports an error where ++ would throw; the walk ends at the first error and
    // keeps the names gathered so far.
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec))
            s.interface_files.push_back(it->path().filename().string());
}

void translation_switchpaths(Translation& t)
{
    TranslationState& s = translations_state();
    if (s.in_effect && s.in_effect != &t) {
        for (Substitution& sub : s.in_effect->substitutions) {
            search_remove(sub.path, true);
            sub.removed = true;
        }
    }
    // Each kind is optional: a translation may hold any of these folders, and a missing one leaves
    // the untranslated folders of that kind alone.
    if (auto help = subfolder_named(t.folder, "help"))
        substitute_named(t, folder_id(*help), "help");
    if (auto docs = subfolder_named(t.folder, "docs"))
        switch_docpaths(t, folder_id(*docs));
    if (auto content = subfolder_named(t.folder, "content"))
        substitute_named(t, folder_id(*content), "content");
    if (auto tours = subfolder_named(t.folder, "tours"))
        replace_whole(t, folder_id(*tours), "tours");
    if (auto extras = subfolder_named(t.folder, "extras"))
        replace_whole(t, folder_id(*extras), "extras");
    if (auto interfaces = subfolder_named(t.folder, "interfaces")) {
        s.interfaces = folder_id(*interfaces);
        // The list has to describe only the folder in s.interfaces, so the names of an earlier one
        // go first.
        s.interface_files.clear();
        record_interface_files(*interfaces);
    }
    s.in_effect = &t;
}

}  // namespace

std::string translation_code(const char* name)
{
    if (!name)
        return {};
    const std::string text = name;
    const size_t open = text.find('(');
    // "Deutsch (de)" gives "de" and plain "en" gives "en", but a name without brackets such as
    // "Deutsch" gives "De". A "(" at the very end gives an empty code, since substr accepts a
    // start equal to the length.
    return open != std::string::npos ? text.substr(open + 1, 2) : text.substr(0, 2);
}

std::vector<symbol*> translation_names()
{
    std::vector<symbol*> names;
    for (const auto& t : translations_state().translations)
        names.push_back(t->name);
    return names;
}

}  // namespace kiv::app

using namespace kiv::app;

extern "C" {

void translation_prefsloaded(long event, short)
{
    if (event == 1)
        translations_state().waiting = false;
}

// Each early return below leaves English as the current name and current null, so
// translation_initpaths then changes nothing.
void translation_init(void)
{
    TranslationState& s = translations_state();
    if (s.initialised)
        return;
    s.initialised = true;
    // Set before the client is registered, so the event that clears it cannot be overwritten here.
    s.waiting = true;
    preferences_addclient(&translation_prefsloaded);
    s.current_name = english_name();
    s.folder = find_translations_folder();
    // With no translations folder the id is 0 and subfolders returns an empty list.
    for (const fs::path& sub : subfolders(s.folder))
        translation_add(sub, -1);
    s.choice = read_choice();

    if (!s.choice)
        return;
    symbol* chosen = nullptr;
    if (dictionary_getsym(s.choice, gensym("current_translation"), &chosen) != 0 || !chosen || !chosen->name[0])
        return;
    if (chosen == gensym("en") || is_english(chosen->name))
        return;
    Translation* t = find_translation(chosen);
    // The saved translation may no longer be installed; English is used and the saved file stays
    // as it was.
    if (!t)
        return;
    translation_read(*t);
    // The folder's name replaces the saved one, which may be a display name that matched by its
    // code only.
    s.current_name = t->name;
    packages_settranslation(t->name, t->folder);
    s.current = t;
    kivlogger_log(nullptr, 2, "translation %s", t->name->name);
}

// Works on what translation_init found, so it has to run after it.
void translation_initpaths(void)
{
    if (Translation* t = translations_state().current)
        translation_switchpaths(*t);
}

// The comparison is on the bare file name, so a translated file counts wherever it lies below the
// interfaces folder, while the answer is that folder itself.
short translation_getinterfacepath(const char* filename, short* path)
{
    const TranslationState& s = translations_state();
    if (filename && path && s.interfaces &&
        std::find(s.interface_files.begin(), s.interface_files.end(), filename) != s.interface_files.end()) {
        *path = s.interfaces;
        return 0;
    }
    short folder = 0;
    const short err = path_sysnameinpath("interfaces", &folder);
    // On failure the path is set to 0, so the caller does not keep an old value.
    if (path)
        *path = err == 0 ? folder : 0;
    return err;
}

void translation_set(symbol* name)
{
    TranslationState& s = translations_state();
    if (!name)
        name = gensym("");
    symbol* stored = name;
    // Null and empty names also mean English, which has no folder and so must not go through
    // find_translation.
    if (!name->name[0] || name == gensym("en") || is_english(name->name)) {
        char* shown = nullptr;
        // The quotes become part of the stored name. translation_code looks after the "(", so the
        // name still reads as "en" at the next start.
        if (cocoa_utils_getnameforlanguagecode("en", &shown) == 0 && shown)
            stored = gensym((std::string("\"") + shown + " (en)\"").c_str());
        else
            stored = gensym("en");
        free(shown);
    } else if (!find_translation(name)) {
        error("%s: no such translation", name->name);
        // An unknown name leaves the current name and the saved file untouched.
        return;
    }
    if (s.current_name != stored)
        s.current_name = stored;
    // Nothing was saved before, so the dictionary starts here.
    if (!s.choice)
        s.choice = dictionary_new();
    if (!s.choice)
        return;
    dictionary_appendsym(s.choice, gensym("current_translation"), stored);
    short settings = 0;
    // Without a Settings folder the choice lasts only for this run.
    if (preferences_path(nullptr, 1, &settings) == 0 && settings)
        dictionary_write(s.choice, kChoiceFile, settings);
}

symbol* translation_currentname(void)
{
    TranslationState& s = translations_state();
    // The fallback serves calls made before translation_init or after translation_shutdown.
    return s.current_name ? s.current_name : english_name();
}

bool translation_waiting_for_preferences(void)
{
    return translations_state().waiting;
}

void translation_relaunch(void)
{
    cocoa_utils_relaunchkiv();
}

void translation_shutdown(void)
{
    TranslationState& s = translations_state();
    // The search path outlives this run of the layers: what the translation put there leaves.
    if (Translation* t = s.in_effect) {
        // Folders a later switch already took off are skipped.
        for (const Substitution& sub : t->substitutions)
            if (!sub.removed)
                search_remove(sub.path, true);
        for (const short whole : t->whole)
            search_remove(whole, true);
        search_remove(t->docs_added, true);
    }
    // The state holds a bare pointer to this dictionary, so it must be freed before the reset
    // below drops it.
    if (s.choice)
        freeobject(reinterpret_cast<object*>(s.choice));
    translation_freefiles();
    // This deletes the translations that current and in_effect point to, so it comes after the
    // search path is cleaned up; it also clears initialised.
    s = TranslationState{};
}

}  // extern "C"
