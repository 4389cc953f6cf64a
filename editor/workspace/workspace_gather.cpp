// The workspace dictionary of a top patcher: its file, name and project, and the per-patcher
// state (undo log, saved serial, windows) of it and of every subpatcher, by box path.
#include <cstdio>
#include <string>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jdevicefile.h"
#include "kiv/jfiles.h"
#include "kiv/jpatchercontroller.h"
#include "kiv/jstacking.h"
#include "kiv/jtree.h"
#include "kiv/jviews.h"
#include "kiv/obex.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "kiv/viewanswers.h"
#include "workspace/workspace_internal.h"

namespace kiv::editor::workspace {
namespace {

constexpr t_fourcc kDeviceType = 0x61717664;  // 'aqvd'

// Without a hook the program counts as not quitting.
bool quitting()
{
    return workspace_hooks()->quitting && workspace_hooks()->quitting();
}

// Records one window in the form restore_views reads back. The caller takes over the new
// dictionary and files it in the views entry.
t_dictionary* view_dictionary(object* view)
{
    t_dictionary* d = dictionary_new();
    t_rect r{};
    object_method(view, gensym("getsaverect"), &r);
    // The order x, y, width, height is part of the stored format: restore_views passes these four
    // atoms unchanged to the view's rect attribute.
    const double rect[4] = {r.x, r.y, r.width, r.height};
    atom av[4];
    for (int i = 0; i < 4; ++i)
        atom_setfloat(av + i, rect[i]);
    dictionary_appendlong(d, gensym("visible"), object_attr_getlong(view, gensym("visible")));
    dictionary_appendatoms(d, gensym("rect"), 4, av);
    dictionary_appendlong(d, gensym("presentation"), object_attr_getlong(view, gensym("presentation")));
    dictionary_appendlong(d, gensym("locked"), object_attr_getlong(view, gensym("locked")));
    dictionary_appendsym(d, gensym("title"), object_attr_getsym(view, gensym("title")));
    return d;
}

// The views that are windows of their own.
void append_views(t_jpatcher* p, t_dictionary* d)
{
    // Room for 64 windows; the loop stops when it is full. n counts the views kept, so a skipped
    // view uses up no slot.
    atom items[64];
    long n = 0;
    for (t_atom_long i = 0, count = p->views ? linklist_getsize(p->views) : 0; i < count && n < 64; ++i) {
        auto* view = static_cast<object*>(linklist_getindex(p->views, i));
        // A view whose root is another view is nested inside that one and has no window of its
        // own. The holder test below then drops root views held by something other than a jwind.
        if (!view || patcherview_get_rootview(view) != view)
            continue;
        object* holder = patcherview_get_holder(view);
        if (!holder || object_classname(holder) != gensym("jwind"))
            continue;
        atom_setobj(items + n++, view_dictionary(view));
    }
    // With no windows the entry is left out, and restore_views then returns at once.
    if (n > 0)
        dictionary_appendatoms(d, gensym("views"), n, items);
}

void append_patcher_state(t_jpatcher* p, t_dictionary* d)
{
    t_jpatchercontroller* c = controller_of(p);
    // While quitting, neither the log name nor the saved serial is recorded. On restore, a missing
    // log name means that no log file is adopted, and a missing serial leaves the patcher's own
    // unchanged.
    if (!quitting()) {
        if (c && c->logpath && c->logname[0])
            dictionary_appendsym(d, gensym("logfilename"), gensym(c->logname));
        dictionary_appendlong(d, gensym("savedserialnumber"), p->savedserial);
    }
    if (p->editedabstraction)
        dictionary_appendlong(d, gensym("allowmod"), 1);
    // restore_device falls back on this title to find an open window when the file path does not
    // resolve.
    if (p->title && p->title->name[0])
        dictionary_appendsym(d, gensym("title"), p->title);
    if (jpatcher_is_in_arvo(p))
        dictionary_appendlong(d, gensym("arvoowner"), 1);
    append_views(p, d);
}

// Carries the top patcher and its dictionary through the void pointer of jpatcher_traverse.
struct Gather {
    t_jpatcher* top;
    t_dictionary* d;
};

t_atom_long gather_fun(t_jpatcher* p, void* arg)
{
    auto* g = static_cast<Gather*>(arg);
    if (!controller_of(p))
        return 0;
    // The top patcher's state goes straight into the main dictionary, while every other patcher
    // gets an entry one level down. jpatcher_cleanupoldworkspace relies on this flat layout.
    if (p == g->top) {
        append_patcher_state(p, g->d);
        return 0;
    }
    object* subs = nullptr;
    // Made when the first subpatcher turns up, so a patcher without any has no subpatchers entry.
    if (dictionary_getdictionary(g->d, gensym("subpatchers"), &subs) != 0 || !subs) {
        subs = reinterpret_cast<object*>(dictionary_new());
        dictionary_appenddictionary(g->d, gensym("subpatchers"), subs);
    }
    t_dictionary* entry = dictionary_new();
    append_patcher_state(p, entry);
    // The box path is the key that subpatcher_entry looks up on restore, so both sides must get it
    // from jpatcher_get_boxpath.
    dictionary_appenddictionary(reinterpret_cast<t_dictionary*>(subs), jpatcher_get_boxpath(p),
                                reinterpret_cast<object*>(entry));
    return 0;
}

void append_filepath(t_jpatcher* p, t_dictionary* d, symbol* filepath)
{
    t_atom_long vol = 0;
    char full[MAX_PATH_CHARS] = {};
    // For a device file, the full path is built from the stored volume and the file name. If any
    // of the conditions fails, the path passed in is used instead.
    if (p->filename && object_obex_lookuplong(p, gensym("hashpluginvol"), &vol) == 0 &&
        jpatcher_filetype(p) == kDeviceType &&
        path_topathname(static_cast<short>(vol), p->filename->name, full) == 0)
        dictionary_appendstring(d, gensym("filepath"), full);
    else
        dictionary_appendsym(d, gensym("filepath"), filepath);
}

}  // namespace
}  // namespace kiv::editor::workspace

extern "C" {

// The path comes from the patcher's own box or, for a patcher held by an associated object, from
// that object's box or its owner's box. Without any of these it is the empty symbol, not null.
symbol* jpatcher_get_boxpath(t_jpatcher* x)
{
    if (!x)
        return gensym("");
    if (x->box)
        return jbox_get_boxpath(reinterpret_cast<t_jbox*>(x->box));
    object* assoc = x->assoc;
    if (!assoc)
        return gensym("");
    void* box = nullptr;
    if (object_obex_lookup(assoc, gensym("#B"), &box) != 0 || !box) {
        auto* owner = static_cast<object*>(object_attr_getobj(assoc, gensym("owner")));
        // Cleared before and after a failed lookup, so that only a box really found gets past the
        // test below.
        box = nullptr;
        if (owner && object_obex_lookup(owner, gensym("#B"), &box) != 0)
            box = nullptr;
    }
    if (!box)
        return gensym("");
    symbol* path = jbox_get_boxpath(static_cast<t_jbox*>(box));
    if (!path)
        return gensym("");
    // An object that numbers its patchers gets the index added, which keeps patchers in one box
    // apart: path "a" with index 2 gives "a.2".
    if (zgetfn(assoc, gensym("getindex"))) {
        t_atom_long index = -1;
        // Starts at -1, so if the object sets no index, the plain path is returned.
        object_method(assoc, gensym("getindex"), x, &index);
        if (index >= 0) {
            char buf[2048];
            std::snprintf(buf, sizeof buf, "%s.%lld", path->name, static_cast<long long>(index));
            return gensym(buf);
        }
    }
    return path;
}

void jpatcher_getkivworkspacedata(t_jpatcher* x, t_dictionary* d)
{
    using namespace kiv::editor::workspace;
    object* view = x ? jpatcher_getfirstview(x) : nullptr;
    // The dictionary stays untouched for a patcher held by an associated object or one without a
    // view.
    if (!x || !d || x->assoc || !view)
        return;
    if (auto* owner = static_cast<object*>(object_attr_getobj(view, gensym("owner")))) {
        // Refusal is the default: an owner that does not set the value keeps the patcher out of
        // the workspace.
        t_atom_long allowed = 0;
        object_method(owner, gensym("allowsavetokivworkspace"), &allowed);
        if (!allowed)
            return;
    }
    symbol* filepath = jpatcher_get_filepath(reinterpret_cast<object*>(x));
    if (filepath && filepath->name[0]) {
        append_filepath(x, d, filepath);
    } else {
        symbol* templ = nullptr;
        if (object_obex_lookupsym(x, gensym("##template_file_pathname##"), &templ) == 0 && templ)
            dictionary_appendsym(d, gensym("template_file_pathname"), templ);
        // An untitled patcher has no file to reopen, so it is recorded further only if it has
        // unsaved changes and the program is not quitting.
        if (quitting() || !jpatcher_get_dirty(reinterpret_cast<object*>(x)))
            return;
        // jpatcher_restorefromkivworkspace_initpatcher puts this name back and reads the untitled
        // number from it.
        dictionary_appendsym(d, gensym("name"), jpatcher_get_name(reinterpret_cast<object*>(x)));
    }
    if (x->project) {
        symbol* projectpath = object_attr_getsym(x->project, gensym("filepath"));
        if (projectpath && projectpath->name[0])
            dictionary_appendsym(d, gensym("projectfilepath"), projectpath);
    }
    Gather g{x, d};
    jpatcher_traverse(x, &gather_fun, &g, nullptr);
}

}
