// Reopening a patcher from its workspace dictionary, applying the recorded state to it and its
// subpatchers (with their undo logs), the message bar after a restore, and the clean-up of the
// logs of a workspace that is not restored.
#include <cstdlib>
#include <cstring>
#include <string>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/fileops.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jediting.h"
#include "kiv/jerrorbar.h"
#include "kiv/jloading.h"
#include "kiv/jnotify.h"
#include "kiv/jpatchercontroller.h"
#include "kiv/jtree.h"
#include "kiv/jundolog.h"
#include "kiv/jviews.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "workspace/workspace_internal.h"

namespace kiv::editor::workspace {
namespace {

// Holds the dictionary under restore for the life of the guard.
class UnderRestore {
public:
    explicit UnderRestore(t_dictionary* d) { under_restore() = d; }
    // Clears the slot to null and does not bring back an earlier value, so just one guard may live
    // at a time.
    ~UnderRestore() { under_restore() = nullptr; }
    // A copy would clear the slot when destroyed, while the first guard still needs it.
    UnderRestore(const UnderRestore&) = delete;
    UnderRestore& operator=(const UnderRestore&) = delete;
};

// A path that names an existing file: its folder and name.
bool resolve(const std::string& pathname, short* folder, char* name)
{
    // folder and name may be used only when the result is true; an empty path returns false
    // without touching them.
    return !pathname.empty() && path_frompathname(pathname.c_str(), folder, name) == 0;
}

void restore_views(t_jpatcher* p, t_dictionary* d)
{
    long ac = 0;
    atom* av = nullptr;
    if (!dictionary_hasentry(d, gensym("views")) || dictionary_getatoms(d, gensym("views"), &ac, &av) != 0)
        return;
    bool first = true;
    for (long i = 0; i < ac; ++i) {
        // Atoms that are not dictionaries are skipped and do not count as the first view.
        if (atom_gettype(av + i) != atomtype_object || !atom_getobj(av + i) ||
            object_classname(atom_getobj(av + i)) != gensym("dictionary"))
            continue;
        auto* e = static_cast<t_dictionary*>(atom_getobj(av + i));
        // The first entry reuses the view the patcher already has, and later entries get new ones.
        // With three entries and one open view, two views are made.
        object* view = first ? jpatcher_getfirstview(p) : nullptr;
        if (!view)
            view = jpatcher_makeview(p, nullptr);
        first = false;
        if (!view)
            continue;
        // The recorded atoms are handed over as they are; a missing key leaves that attribute as
        // it is.
        for (const char* key : {"rect", "presentation", "locked"}) {
            long n = 0;
            atom* values = nullptr;
            if (dictionary_hasentry(e, gensym(key)) && dictionary_getatoms(e, gensym(key), &n, &values) == 0)
                object_attr_setvalueof(view, gensym(key), n, values);
        }
        // An entry without the value counts as visible.
        t_atom_long visible = 1;
        dictionary_getdeflong(e, gensym("visible"), &visible, 1);
        if (visible)
            jpatcher_vis(p);
    }
}

// Search state for find_title_cb: the title wanted and the patcher found, which stays null without
// a match.
struct TitleSearch {
    std::string title;
    t_jpatcher* found;
};

t_atom_long find_title_cb(object* owner, void* arg, void*)
{
    auto* s = static_cast<TitleSearch*>(arg);
    symbol* title = owner ? object_attr_getsym(owner, gensym("title")) : nullptr;
    // The whole title must match, including case.
    if (!title || s->title != title->name)
        return 0;
    s->found = static_cast<t_jpatcher*>(object_attr_getobj(owner, gensym("patcher")));
    return 1;
}

t_jpatcher* find_window_by_title(const std::string& title)
{
    using iterate_fn = t_atom_long (*)(object*, void*, void*);
    using iterate_method = void* (*)(void*, iterate_fn, void*);
    kivclass* c = class_findbyname(gensym("nobox"), gensym("jwind"));
    // The windows are reached through a class method looked up by name. The cast below removes
    // type checking, so iterate_method must agree with the signature jwind registers.
    method m = c ? class_method(c, gensym("iterate")) : nullptr;
    // An empty title is refused, as it would match any window whose title is empty.
    if (!m || title.empty())
        return nullptr;
    TitleSearch s{title, nullptr};
    reinterpret_cast<iterate_method>(reinterpret_cast<void*>(m))(nullptr, &find_title_cb, &s);
    return s.found;
}

// A device inside the host sequencer: its open window, or its edits kept for when it opens.
t_jpatcher* restore_device(t_dictionary* d, bool resolved, short folder, const char* name)
{
    t_jpatcher* p = nullptr;
    // A resolved file is the surer key, so the title is used only without one.
    if (resolved)
        p = static_cast<t_jpatcher*>(loader_findtoplevelwindow(name, folder));
    else
        p = find_window_by_title(text_entry(d, "title"));
    // An open window is returned to the caller, which applies the recorded state to it straight
    // away.
    if (p)
        return p;
    // The file path is preferred as the key, then the title. With neither, the edits could not be
    // found again, so nothing is stored.
    std::string key = text_entry(d, "filepath");
    if (key.empty())
        key = text_entry(d, "title");
    if (key.empty())
        return nullptr;
    // The service gets a clone because the data has to last until the device is opened, when
    // jpatcher_workspace_jqv_restore fetches it by key, long after this restore has ended.
    if (auto add = workspace_hooks()->adddata)
        add(gensym(key.c_str()), dictionary_clone(d));
    post("Edits to JQV device will be recovered when edited (device is at %s)", key.c_str());
    return nullptr;
}

t_jpatcher* reopen(t_dictionary* d)
{
    const std::string projectpath = text_entry(d, "projectfilepath");
    const std::string filepath = text_entry(d, "filepath");
    short folder = 0;
    char name[MAX_PATH_CHARS] = {};
    if (!projectpath.empty() && resolve(projectpath, &folder, name))
        // Projects are not part of this program: the patcher opens without one.
        post("crash recovery: unable to load project from path [%s]", projectpath.c_str());
    // Overwrites whatever the project path left in folder and name. With an empty file path they
    // may still hold the project's values, so they count only when resolved is true.
    const bool resolved = resolve(filepath, &folder, name);
    // A recorded path that no longer resolves ends the restore here, for devices too. An empty
    // path is different: it goes on to the title search or the untitled patcher.
    if (!filepath.empty() && !resolved) {
        post("crash recovery: patcher no longer exists at path [%s]", filepath.c_str());
        return nullptr;
    }
    t_atom_long arvo = 0;
    dictionary_getdeflong(d, gensym("arvoowner"), &arvo, 0);
    if (arvo)
        return restore_device(d, resolved, folder, name);
    if (resolved) {
        auto* p = static_cast<t_jpatcher*>(fileload_unique(name, folder, 0, 1));
        if (!p) {
            error("Unable to load patcher %s", filepath.c_str());
            return nullptr;
        }
        t_atom_long was = 0;
        // The mark is set by jpatcher_restorefromkivworkspace_initpatcher, so a patcher carrying
        // it already holds restored state. With two entries for one file, the second thus asks for
        // a separate load instead of overwriting the first.
        if (object_obex_lookuplong(p, gensym("##wasrestored##"), &was) == 0 && was)
            p = static_cast<t_jpatcher*>(fileload(name, folder));
        return p;
    }
    // Templates are not part of this program: an untitled patcher opens empty.
    auto* p = static_cast<t_jpatcher*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    if (p)
        object_method(p, gensym("loadbang"));
    return p;
}

}  // namespace
}  // namespace kiv::editor::workspace

extern "C" {

void jpatcher_restorefromkivworkspace(t_dictionary* d, t_atom_long restore)
{
    using namespace kiv::editor::workspace;
    if (!d)
        return;
    // Zero means the workspace is declined: its undo logs are deleted and nothing is opened.
    if (!restore) {
        jpatcher_cleanupoldworkspace(d);
        return;
    }
    // Must be in place before reopen, because boxes created during loading look up their
    // subpatchers' entries through this dictionary.
    UnderRestore held(d);
    // A null result is no error here: the file may be gone, or a device's edits may have been put
    // aside for later.
    if (t_jpatcher* p = reopen(d)) {
        jpatcher_restorefromkivworkspace_initpatcher(p, d);
        // Runs after the state is applied, since it compares each patcher's undo position with its
        // restored saved serial.
        jpatcher_traverse(p, &jpatcher_notifyloadfinished_fun, nullptr, nullptr);
    }
}

void jpatcher_restorefromkivworkspace_initpatcher(t_jpatcher* x, t_dictionary* d)
{
    using namespace kiv::editor::workspace;
    if (!x || !d || object_classname(x) != gensym("jpatcher"))
        return;
    // Tells reopen that this patcher has already received a workspace entry.
    object_obex_storelong(x, gensym("##wasrestored##"), 1);
    const std::string name = text_entry(d, "name");
    if (!name.empty()) {
        const t_workspace_hooks* h = workspace_hooks();
        const char* prefix = h->untitled_prefix ? h->untitled_prefix() : nullptr;
        // Reports the number of a restored untitled name as taken. With prefix "P", the name "P7"
        // reports 7, while "P" alone parses as 0 and reports nothing.
        if (prefix && *prefix && name.compare(0, std::strlen(prefix), prefix) == 0) {
            const long n = std::strtol(name.c_str() + std::strlen(prefix), nullptr, 10);
            if (n > 0 && h->untitled_inuse)
                h->untitled_inuse(n);
        }
        object_attr_setsym(x, gensym("name"), gensym(name.c_str()));
    }
    // The state shared with subpatchers is applied by this second function, which is called
    // directly for them, without the mark and the name.
    jpatcher_restorefromkivworkspace_initpatcher_withdictionary(x, d);
}

void jpatcher_restorefromkivworkspace_initpatcher_withdictionary(t_jpatcher* x, t_dictionary* d)
{
    using namespace kiv::editor::workspace;
    // controller_of accepts null, so it may run before the check of x. A patcher without a
    // controller still gets its serial and views, but no undo log.
    t_jpatchercontroller* c = controller_of(x);
    if (!x || !d)
        return;
    const std::string log = text_entry(d, "logfilename");
    // The log has to be adopted before undomanager_loadfromlogfile runs further down.
    if (c && !log.empty())
        jpatchercontroller_adoptlogfile(c, log.c_str());
    // The patcher's present serial is also the default, so a value that cannot be read leaves it
    // unchanged.
    if (dictionary_hasentry(d, gensym("savedserialnumber")))
        dictionary_getdeflong(d, gensym("savedserialnumber"), &x->savedserial, x->savedserial);
    if (dictionary_hasentry(d, gensym("allowmod")))
        jpatcher_allowmod(x);
    restore_views(x, d);
    if (c) {
        // The controller is given a view just for the time of the log loading, and it is set back
        // to null afterwards. restore_views comes earlier so that a recorded window is there to be
        // used.
        jpatchercontroller_setpatcherview(c, jpatcher_getfirstview(x));
        undomanager_loadfromlogfile(c->undomanager);
        jpatchercontroller_setpatcherview(c, nullptr);
    }
    // Updated once the saved serial and the undo stack are both in place, because together they
    // tell whether there are unsaved changes.
    jpatcher_updatedirty(x);
    jpatcher_patchernotify(x, gensym("restorefromworkspace"));
}

t_atom_long jpatcher_notifyloadfinished_fun(t_jpatcher* x, void*)
{
    using namespace kiv::editor::workspace;
    t_jpatchercontroller* c = controller_of(x);
    char kind = 0;
    // Equal serials mean the patcher stands at its saved state. With a saved serial of 12, a top
    // serial of 15 goes on to the message and 12 returns here. A kind of 0 also suppresses it.
    if (!c || undomanager_topserialnumber(c->undomanager) == x->savedserial || !inside_restore(&kind) || !kind)
        return 0;
    object* view = jpatcher_getfirstview(x);
    if (!view)
        view = jpatcher_makeview(x, nullptr);
    // A view that is already visible is left alone. For a hidden one, a null answer from showtab
    // leads to the vis message.
    if (view && !object_attr_getlong(view, gensym("visible")) && zgetfn(view, gensym("showtab")) &&
        object_method(view, gensym("showtab")) == nullptr)
        object_method(view, gensym("vis"));
    jpatcher_error_obtrusive_owner(x, nullptr, "Unsaved changes were restored! Revert or undo to rollback.", nullptr,
                                   0, nullptr, nullptr, gensym("unsaved_noshow"));
    return 0;
}

void jpatcher_cleanupoldworkspace(t_dictionary* d)
{
    using namespace kiv::editor::workspace;
    const short folder = undolog_folder();
    auto remove = [folder](t_dictionary* e) {
        // Subpatcher entries have the same form as the main dictionary, so one helper serves both.
        // An entry without a log name gives an empty string here.
        const std::string log = text_entry(e, "logfilename");
        // Only a log's own name, inside the log folder, is ever deleted.
        if (folder && undolog_isvalidname(log.c_str()))
            path_deletefile(log.c_str(), folder);
    };
    if (!d)
        return;
    // The top patcher's log is recorded in the main dictionary itself, so it is handled before the
    // possible return for a missing subpatchers entry.
    remove(d);
    object* subs = nullptr;
    if (dictionary_getdictionary(d, gensym("subpatchers"), &subs) != 0 || !subs)
        return;
    auto* table = reinterpret_cast<t_dictionary*>(subs);
    long count = 0;
    symbol** keys = nullptr;
    dictionary_getkeys(table, &count, &keys);
    // One loop reaches subpatchers at every depth, since gather_fun files them all in a single
    // table keyed by box path.
    for (long i = 0; i < count; ++i) {
        object* e = nullptr;
        if (dictionary_getdictionary(table, keys[i], &e) == 0 && e)
            remove(reinterpret_cast<t_dictionary*>(e));
    }
    // The key array was obtained from dictionary_getkeys and is released here, after the loop's
    // last use of it; it stays null if no keys were delivered.
    if (keys)
        dictionary_freekeys(table, count, keys);
}

}
