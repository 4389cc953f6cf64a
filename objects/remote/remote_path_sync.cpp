// Keeps this process's search path and a peer's in step: root folders added or removed here go
// to the peer's object; the peer's changes are applied here without going back.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/method_cast.h"
#include "kiv/atomarray.h"
#include "kiv/fileref.h"
#include "kiv/pathlist.h"
#include "kiv/remotepathsync.h"
#include "remote/server_state.h"

using kiv::objects::as_method;

namespace kiv::remote {
namespace {

// Mirrors root folder changes of the search path between two processes. Local notifications go
// through forward(), which turns a path id into a name and calls the same-named method on the
// peer's object through a proxy. Calls arriving from the peer pass allowed(), and apply() checks
// each folder name before changing the local path. The applying flag ties the two directions
// together: while it is set, forward() sends nothing, so a change does not bounce back.
struct t_remotepathsync {
    object ob;
    // Unique symbol bound to this object from sync_new() until sync_free(), so the object can be
    // found by it.
    symbol* localobjid;
    // Null when the constructor got no symbol as its first argument; forward() then sends nothing.
    symbol* remoteobjid;
    void* proxy;    // the peer object's proxy, made on first use
    char applying;  // set while a change from the peer is applied
    long creator;   // the process whose request made this object; -1 when made here
};

kivclass* s_class = nullptr;
// The most recently made object. Making another replaces it here and in the named binding, and the
// older one keeps working under its own localobjid.
t_remotepathsync* s_instance = nullptr;

symbol* instance_symbol()
{
    return gensym("##remotekivpathsync_instance##");
}

// Changes are taken from this process, and from the peer process that made the object; a
// request of any other process is refused.
bool allowed(t_remotepathsync* x, const char* what)
{
    const long peer = current_peer();
    // current_peer() is -1 outside a request, which marks a local call. An object made during a
    // request of process 512 has creator 512, so a request from 700 is refused. One made locally
    // has creator -1, which no peer's request matches.
    if (peer < 0 || peer == x->creator)
        return true;
    kivlogger_log(nullptr, 3, "remotekivpathsync: refused %s from process %ld", what, peer);
    return false;
}

// A folder named by a peer: absolute (in the system's form or after a volume name) with no
// ".." among its parts.
bool acceptable_folder(const char* name)
{
    std::string_view s = name ? name : "";
    if (s.empty())
        return false;
    // What stands before the first colon must be a non-empty name without a slash: "Vol:/a" goes
    // on as "/a", while ":/a", "x/y:/a" and "Vol:a" are refused.
    if (s.front() != '/') {
        const size_t colon = s.find(':');
        if (colon == std::string_view::npos || colon == 0 || s.substr(0, colon).find('/') != std::string_view::npos)
            return false;
        s.remove_prefix(colon + 1);
        if (s.empty() || s.front() != '/')
            return false;
    }
    // Compares whole parts, so "/a..b" passes and "/a/../b" fails at its second part. The bound
    // includes s.size(), where find() gives npos and min() turns it into the end, so the last part
    // is tested as well.
    for (size_t at = 0; at <= s.size();) {
        const size_t slash = std::min(s.find('/', at), s.size());
        if (s.substr(at, slash - at) == "..")
            return false;
        at = slash + 1;
    }
    return true;
}

// Adds or removes one folder named by the peer; false when the name is refused.
bool apply(t_remotepathsync* x, bool add, const atom* name, t_atom_long recursive)
{
    symbol* s = atom_getsym(name);
    if (name->a_type != atomtype_symbol || !acceptable_folder(s->name)) {
        kivlogger_log(nullptr, 3, "remotekivpathsync: refused the folder \"%s\"",
                      name->a_type == atomtype_symbol ? s->name : "");
        return false;
    }
    kivlogger_log(nullptr, 2, "remotekivpathsync: %s %s", add ? "adding" : "removing", s->name);
    // A notification that reaches this object during the change finds the flag set and is dropped
    // by forward(). Without it the folder would be sent back to the peer it came from.
    x->applying = 1;
    if (add)
        path_addnamed(PATHLIST_KIND_SEARCH, s->name, recursive ? 1 : 0);
    else
        path_removenamed(PATHLIST_KIND_SEARCH, s->name);
    x->applying = 0;
    return true;
}

// Sends a local change of a root folder to the peer; silent on every failure.
void forward(t_remotepathsync* x, const char* selector, short path, t_atom_long recursive)
{
    if (x->applying)
        return;
    // The proxy is made only when there is something to send, and kept until sync_free(). A failed
    // attempt stores nothing, so the next change tries again. Asking for the URL may itself start
    // the local server.
    if (!x->proxy) {
        symbol* url = kivserver_getremoteurl();
        if (!x->remoteobjid || !url)
            return;
        x->proxy = remote_object_get(url->name, x->remoteobjid, 0, nullptr);
        if (!x->proxy)
            return;
    }
    // The peer gets a full name, because a path id has meaning only inside this process.
    char name[MAX_PATH_CHARS];
    if (path_topathname(path, "", name) != 0)
        return;
    atom a[2];
    atom_setsym(&a[0], gensym(name));
    atom_setlong(&a[1], recursive);
    atom rv{};
    remote_object_method_typed(x->proxy, gensym(selector), 2, a, &rv, 0, nullptr);
    // An object returned by the peer's method would belong to this caller, so it is released here.
    if (rv.a_type == atomtype_object && rv.a_w.w_obj)
        object_free(rv.a_w.w_obj);
}

// The arguments are integers carried in pointer-sized values: the path id is narrowed to a short,
// the recursive flag kept as it is.
void sync_notifypathadded(t_remotepathsync* x, void* path, void* recursive)
{
    forward(x, "addpath", static_cast<short>(reinterpret_cast<t_ptr_int>(path)),
            reinterpret_cast<t_ptr_int>(recursive));
}

// forward() looks the name up at once, so the path id must still resolve when this runs; otherwise
// nothing is sent.
void sync_notifypathwillberemoved(t_remotepathsync* x, void* path)
{
    forward(x, "removepath", static_cast<short>(reinterpret_cast<t_ptr_int>(path)), 0);
}

t_kiv_err sync_addpath(t_remotepathsync* x, symbol*, long argc, atom* argv, atom*)
{
    if (argc < 1 || !argv || !allowed(x, "addpath"))
        return -1;
    // The recursive flag is optional and counts as 0 when only the folder name is given.
    return apply(x, true, &argv[0], argc > 1 ? atom_getlong(&argv[1]) : 0) ? 0 : -1;
}

t_kiv_err sync_removepath(t_remotepathsync* x, symbol*, long argc, atom* argv, atom*)
{
    if (argc < 1 || !argv || !allowed(x, "removepath"))
        return -1;
    return apply(x, false, &argv[0], 0) ? 0 : -1;
}

t_kiv_err sync_addpaths(t_remotepathsync* x, symbol*, long argc, atom* argv, atom*)
{
    if (!allowed(x, "addpaths"))
        return -1;
    // Takes name and flag pairs. With five atoms the pairs at 0 and 2 are applied and the fifth is
    // ignored. A refused folder is logged and skipped, and the call still returns 0.
    for (long i = 0; argv && i + 1 < argc; i += 2)
        apply(x, true, &argv[i], atom_getlong(&argv[i + 1]));
    return 0;
}

t_kiv_err sync_getallpaths(t_remotepathsync* x, symbol*, long, atom*, atom* rv)
{
    if (!allowed(x, "getallpaths"))
        return -1;
    std::vector<atom> pairs;
    for (const t_pathlink* link = g_path_pathlist_search; link; link = link->next) {
        char name[MAX_PATH_CHARS];
        // Only links that are their own root are listed; subfolders reached through a recursive
        // root are left out, as are paths without a full name.
        if (link->root != link->path || path_topathname(link->path, "", name) != 0)
            continue;
        // Builds the flat name and flag layout that sync_addpaths() accepts, so two folders give
        // four atoms.
        pairs.resize(pairs.size() + 2);
        atom_setsym(&pairs[pairs.size() - 2], gensym(name));
        atom_setlong(&pairs.back(), link->recursive);
    }
    // With no folders to report, rv is left untouched and the call still succeeds.
    if (!pairs.empty() && rv)
        atom_setobj(rv, atomarray_new(static_cast<long>(pairs.size()), pairs.data()));
    return 0;
}

void* sync_new(symbol*, long argc, atom* argv)
{
    auto* x = static_cast<t_remotepathsync*>(object_alloc(s_class));
    if (!x)
        return nullptr;
    x->localobjid = symbol_unique();
    x->localobjid->binding = x;
    x->remoteobjid = argc > 0 && argv && argv[0].a_type == atomtype_symbol ? argv[0].a_w.w_sym : nullptr;
    x->proxy = nullptr;
    x->applying = 0;
    // Fixed at construction: the peer whose request is being answered right now, or -1 when made
    // by local code. allowed() compares later callers with it.
    x->creator = current_peer();
    s_instance = x;
    instance_symbol()->binding = x;
    return x;
}

void sync_free(t_remotepathsync* x)
{
    if (x->localobjid && x->localobjid->binding == x)
        x->localobjid->binding = nullptr;
    if (x->proxy)
        object_free(x->proxy);
    // A newer object may have taken over the instance name, so it is cleared only if it still
    // refers to this one.
    if (s_instance == x) {
        s_instance = nullptr;
        instance_symbol()->binding = nullptr;
    }
}

}  // namespace
}  // namespace kiv::remote

using namespace kiv::remote;

extern "C" void remotekivpathsync_initclass(void)
{
    if (s_class)
        return;
    kivclass* c = class_new("remotekivpathsync", as_method(&sync_new), as_method(&sync_free),
                            sizeof(t_remotepathsync), nullptr, atomtype_gimme, 0);
    if (!c)
        return;
    // as_method() hides the signatures, so the type given here has to match each function: the two
    // notify methods take raw arguments, the other four an atom list and a result atom.
    class_addmethod(c, as_method(&sync_notifypathadded), "notifypathadded", atomtype_cant, 0);
    class_addmethod(c, as_method(&sync_notifypathwillberemoved), "notifypathwillberemoved", atomtype_cant, 0);
    class_addmethod(c, as_method(&sync_addpath), "addpath", atomtype_gimmeback, 0);
    class_addmethod(c, as_method(&sync_removepath), "removepath", atomtype_gimmeback, 0);
    class_addmethod(c, as_method(&sync_addpaths), "addpaths", atomtype_gimmeback, 0);
    class_addmethod(c, as_method(&sync_getallpaths), "getallpaths", atomtype_gimmeback, 0);
    class_addattr(c, attr_offset_new("localobjid", gensym("symbol"), 0, nullptr, nullptr,
                                     offsetof(t_remotepathsync, localobjid)));
    class_addattr(c, attr_offset_new("remoteobjid", gensym("symbol"), 0, nullptr, nullptr,
                                     offsetof(t_remotepathsync, remoteobjid)));
    // s_class is set only after registration succeeds, so a failed call can be repeated and a
    // successful one is not.
    if (class_register(gensym("nobox"), c) == 0)
        s_class = c;
}
