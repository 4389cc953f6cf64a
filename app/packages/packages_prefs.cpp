// The package preferences file "kivpackages.json": which packages are enabled and which copy of
// each is in use; enabling, disabling and choosing the copy.
#include <cstring>

#include "kiv/fileformat.h"
#include "kiv/fileref.h"
#include "kiv/path.h"
#include "kiv/pathlist.h"
#include "kiv/symbol.h"
#include "lessons/lesson_library.h"
#include "packages/packages_install.h"
#include "packages/packages_state.h"
#include "prefs/preferences.h"

namespace kiv::app::packages {

namespace {

// Keeps a small dictionary per package, with "enable" and "domain", in preferences that are read
// on first use and then held in the state. A change is written to disk at once and mirrored in the
// package table. Enabling then rebuilds the table and loads the package's folders, while disabling
// takes its folders off the search path; choosing a copy runs both in turn.
constexpr const char* kPrefsFile = "kivpackages.json";

// The package's entry in the preferences, made when missing and make is set.
t_dictionary* entry_of(symbol* name, bool make)
{
    t_dictionary* p = prefs();
    t_dictionary* e = dictionary_entry(p, name->name);
    if (!e && make) {
        e = dictionary_new();
        // The preferences own the new entry; callers only borrow the pointer.
        dictionary_appenddictionary(p, name, reinterpret_cast<object*>(e));
    }
    return e;
}

void load_package_folder(short package, const char* name)
{
    short folder = 0;
    if (package && path_getpath(package, name, &folder) == 0 && folder)
        startup_doload(folder);
}

}  // namespace

t_dictionary* prefs()
{
    State& s = state();
    // A file that is missing or cannot be read starts as an empty dictionary, kept so that later
    // calls see the same one.
    if (!s.prefs && (preferences_readdictionary(kPrefsFile, &s.prefs) != 0 || !s.prefs))
        s.prefs = dictionary_new();
    return s.prefs;
}

void write_prefs()
{
    preferences_writedictionary(prefs(), kPrefsFile);
}

}  // namespace kiv::app::packages

using namespace kiv::app::packages;

extern "C" {

long packages_getenable(symbol* name)
{
    // A package without a stored setting counts as enabled.
    return name ? long_entry(entry_of(name, false), "enable", 1) : 1;
}

long packages_getactivedomain(symbol* name)
{
    return name ? long_entry(entry_of(name, false), "domain", 0) : 0;
}

void packages_enablepackage_internal(symbol* name, long state_, long notify)
{
    if (!name)
        return;
    State& s = state();
    const short folder = packages_getpackagepath(name->name);
    if (state_ == -1) {
        // The whole entry goes, its "domain" included, and the rest of the call then treats the
        // package as disabled.
        dictionary_deleteentry(prefs(), name);
    } else {
        dictionary_appendlong(entry_of(name, true), gensym("enable"), state_ == 1 ? 1 : 0);
    }
    write_prefs();
    if (t_dictionary* info = info_of(name))
        dictionary_appendlong(info, gensym("enable"), state_ == 1 ? 1 : 0);
    if (state_ != 0 && state_ != -1) {
        packages_rebuild(notify);
        // Looked up again because the rebuild may have settled on another folder than the one read
        // at the top.
        const short now = packages_getpackagepath(name->name);
        load_package_folder(now, "init");
        if (!s.in_startup)
            load_package_folder(now, "extensions");
        lessonbrowser_harvestlessons();
        return;
    }
    uncache_paths(name);
    if (folder)
        for (const char* const* sub = packages_getsearchpaths(); *sub; ++sub) {
            short inner = 0;
            if (path_getpath(folder, *sub, &inner) == 0 && inner)
                path_removefromlist(&g_path_pathlist_search, inner);
        }
    if (notify)
        notify_manager();
}

long packages_setactivedomain(symbol* name, long domain)
{
    if (!name || !prefs())
        return -1;
    State& s = state();
    dictionary_appendlong(entry_of(name, true), gensym("domain"), domain);
    write_prefs();
    t_dictionary* info = info_of(name);
    // The choice is already stored, so returning 1 leaves the running package as it is and the new
    // copy waits for the next start.
    if (!s.in_startup && packages_needsrestart(vol_of(info)))
        return 1;
    if (info) {
        dictionary_appendlong(info, gensym("domain"), domain);
    } else if (s.table) {
        // A package not in the table gets an entry holding only its domain.
        t_dictionary* made = dictionary_new();
        dictionary_appendlong(made, gensym("domain"), domain);
        dictionary_appenddictionary(s.table, name, reinterpret_cast<object*>(made));
    }
    // Disabling first takes the old copy's folders off the search path; enabling then rebuilds and
    // loads from the chosen copy.
    packages_enablepackage_internal(name, 0, 0);
    packages_enablepackage_internal(name, 1, 0);
    return 0;
}

}  // extern "C"
