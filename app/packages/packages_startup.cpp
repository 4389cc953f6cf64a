// The package module's life cycle: set-up, start-up and suspension, rebuilds and the watcher
// that rebuilds when a root changes, the target hook, and loading start-up folders.
#include <cstring>
#include <string>

#include "kiv/class.h"
#include "kiv/fileformat.h"
#include "kiv/filewatcher.h"
#include "kiv/fileref.h"
#include "kiv/jloading.h"
#include "kiv/nametab.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/qelem.h"
#include "kiv/semver.h"
#include "kiv/symbol.h"
#include "kiv/systimer.h"
#include "kiv/external.h"
#include "packages/packages_state.h"

namespace kiv::app::packages {

namespace {

// Drives the package module from start-up to later changes. packages_startup sets up the roots and
// carries out the install list, and packages_initpaths puts a watcher on the roots. A reported
// change only sets a queue element, whose callback rebuilds the table and tells the manager. The
// folder loader serves both single folders, with their sub-folders, and the same sub-folder across
// the packages.
constexpr long kTrace = 0;

// One folder watcher per root, and the queue element their reports set.
struct t_packagewatcher {
    // Must stay first: the state keeps a pointer to this member, which watchers_stop and
    // watchers_start cast back to the whole struct.
    object ob;
    // Held by pointer because object_alloc runs no C++ constructors; make_watcher creates the
    // vector and watcher_free deletes it.
    std::vector<t_filewatcher*>* watchers;
    t_qelem* rebuild;
};

void watcher_rebuild(void*)
{
    packages_rebuild(1);
}

void watcher_filechanged(t_packagewatcher* x, char*, t_atom_long)
{
    // Setting an element that is already set adds nothing, so a burst of reports, as when a folder
    // is copied in, leads to one rebuild on the main thread.
    qelem_set(x->rebuild);
}

void watcher_free(t_packagewatcher* x)
{
    // The watchers go before the queue element, so that no report can set a freed one.
    for (t_filewatcher* w : *x->watchers)
        filewatcher_free(w);
    delete x->watchers;
    qelem_free(x->rebuild);
}

kivclass* watcher_class()
{
    // The static makes the class register once, on first use.
    static kivclass* const c = [] {
        kivclass* k = class_new("packagewatcher", nullptr,
                                reinterpret_cast<method>(reinterpret_cast<void (*)()>(&watcher_free)),
                                sizeof(t_packagewatcher), nullptr, 0);
        class_addmethod(k, reinterpret_cast<method>(reinterpret_cast<void (*)()>(&watcher_filechanged)),
                        "filechanged", atomtype_cant, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

object* make_watcher(const std::vector<short>& roots)
{
    auto* x = static_cast<t_packagewatcher*>(object_alloc(watcher_class()));
    if (!x)
        return nullptr;
    x->watchers = new std::vector<t_filewatcher*>;
    // Made before the watchers start, since a report needs it. A root that gets no watcher is
    // skipped and the others are still watched.
    x->rebuild = qelem_new(x, &watcher_rebuild);
    for (short root : roots)
        if (t_filewatcher* w = filewatcher_new(x, root, nullptr)) {
            filewatcher_start(w);
            x->watchers->push_back(w);
        }
    return &x->ob;
}

void load_one(short folder, const char* name, uint32_t type)
{
    if (type == kJsonType || type == kTextType || type == kBinaryType) {
        startupfile(name, folder, type);
    } else if (type == kExternalType) {
        symbol* classname = nullptr;
        // An external is loaded under the class name that the name table gives for its file. Files
        // of types not tested here are ignored.
        nametab_objectname(name, &classname);
        external_load(name, folder, classname);
    }
}

// The folder's files in its order; with descend, sub-folders too (but "disabled") and each file
// timed in the log.
void load_startup_folder(short folder, bool descend, int depth)
{
    each_item(folder, 0, FOLDER_NEXT_SNIFF, [&](const char* name, uint32_t type) {
        short inner = 0;
        if (type == FILEFORMAT_FOLDER_TYPE) {
            // Depth starts at 0. A folder at depth kMaxDepth still has its files loaded, but its
            // sub-folders are skipped, which ends the recursion.
            if (descend && depth < kMaxDepth && std::strcmp(name, "disabled") != 0 &&
                path_getpath(folder, name, &inner) == 0 && inner)
                load_startup_folder(inner, descend, depth + 1);
        } else if (!descend) {
            load_one(folder, name, type);
        } else {
            kivlogger_log(nullptr, kTrace, "-> %s(%s)", "startup_load_one", name);
            const double began = systimer_gettime();
            load_one(folder, name, type);
            kivlogger_log(nullptr, kTrace, "<- %s(%s): %0.3f\n", "startup_load_one", name,
                          systimer_gettime() - began);
        }
        return true;
    });
}

}  // namespace

// Paired with watchers_start around the module's own changes: packages_removepackage stops the
// watchers while it deletes a folder, so that its deletion does not set off a rebuild.
void watchers_stop()
{
    if (auto* x = reinterpret_cast<t_packagewatcher*>(state().watcher))
        for (t_filewatcher* w : *x->watchers)
            filewatcher_stop(w);
}

void watchers_start()
{
    if (auto* x = reinterpret_cast<t_packagewatcher*>(state().watcher))
        for (t_filewatcher* w : *x->watchers)
            filewatcher_start(w);
}

void notify_manager()
{
    symbol* bound = gensym("##brenvik_pman##");
    // With no manager bound to the symbol, the message is not sent.
    if (bound->binding)
        object_method(bound->binding, gensym("package_changed"));
}

}  // namespace kiv::app::packages

using namespace kiv::app::packages;

extern "C" {

void packages_initpaths(void)
{
    State& s = state();
    if (!active())
        return;
    make_packages_object();
    // A second call keeps the first watcher, with the roots it was made for.
    if (!s.watcher)
        s.watcher = make_watcher(s.roots);
}

void packages_rebuild(long notify)
{
    // The table is rebuilt before the manager is told, so that it reads the new state.
    packages_path_build();
    // The packages' Extras menu is not built, so no menu is refreshed.
    if (notify)
        notify_manager();
}

void packages_startup(void)
{
    State& s = state();
    if (!active())
        return;
    // Binding the function to a symbol lets other code find it by name without linking to it.
    gensym("##packages_registerwusktargets##")->binding =
        reinterpret_cast<void*>(reinterpret_cast<void (*)()>(&packages_registerwusktargets));
    s.started = true;
    set_up_roots();
    // Must run while in_startup is still set: otherwise packages_removepackage would test for a
    // restart and could put the removal back on the list.
    run_install_list();
    // The fonts of packages are found through the search path.
    s.in_startup = false;
}

t_kiv_err packages_suspend_startup(void)
{
    State& s = state();
    // Suspending is possible only before packages_startup has run; afterwards the call fails and
    // changes nothing.
    if (s.started)
        return -1;
    s.suspended = true;
    return 0;
}

void packages_resume_startup(void)
{
    state().suspended = false;
    packages_startup();
    // Built after the install list has run, so that the result includes what the list installed or
    // removed.
    packages_path_build();
}

void packages_registerwusktargets(const char* version, packages_target_fn fn)
{
    t_semver v{};
    // Only major version 1 is served: "1.4.2" passes, while "2.0.0" and text that does not parse
    // are refused.
    const bool major_one = semver_parse(version, &v) == 0 && v.major == 1;
    semver_free(&v);
    if (!major_one || !fn)
        return;
    each_entry(state().table, [fn](symbol*, t_dictionary* info) {
        t_dictionary* wusk = dictionary_entry(dictionary_entry(info, "package_extra"), "wusk");
        short wusk_folder = 0;
        short targets = 0;
        // The package must declare targets and also have the folder wusk/targets. Returning true
        // here moves on to the next package.
        if (!long_entry(wusk, "hastargets", 0) || !vol_of(info) ||
            path_getpath(vol_of(info), "wusk", &wusk_folder) != 0 || path_getpath(wusk_folder, "targets", &targets) != 0)
            return true;
        each_item(targets, 0, 0, [&](const char* name, uint32_t type) {
            char full[MAX_PATH_CHARS];
            if (type == FILEFORMAT_FOLDER_TYPE && path_toabsoluteplatformpath(targets, name, full, 0) == 0)
                fn(full);
            return true;
        });
        return true;
    });
}

void startup_doload(short path)
{
    load_startup_folder(path, true, 0);
}

void startup_load_from_packages(const char* foldername)
{
    t_linklist* list = packages_createsubpathlist(foldername, 0);
    // The list's items are path numbers stored as pointers, hence the casts. These folders are
    // loaded without their sub-folders.
    for (t_atom_long i = 0, n = linklist_getsize(list); i < n; ++i)
        load_startup_folder(static_cast<short>(reinterpret_cast<intptr_t>(linklist_getindex(list, i))), false, 0);
    object_free(list);
}

}  // extern "C"
