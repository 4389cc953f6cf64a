// The patcher as a client: its own attribute changes, its project and device going away, and
// the drags and selections of its views, which tinge the selection in the other views.
#include <utility>
#include <vector>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/jnotify.h"
#include "kiv/jpatcher_hooks.h"
#include "kiv/linklist.h"
#include "kiv/obex.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "objects/object_live.h"
#include "views/views_internal.h"

namespace kiv::patcher {
namespace {

// Receives the notifications sent to a patcher and shows the selection of one view as a tinge in
// the others. jpatcher_notify sorts by sender and message: the patcher's own changes, default
// values, something being freed, and last the views. From there from_view turns drags and
// selection changes into calls of tinge_other_views. When boxes start to move, the tinge objects
// returned are kept in g_kept_tinges, a list shared by all patchers, until the end of the move
// fades them. Messages are compared as interned symbols, by pointer.
struct Words {
    symbol* patcherattrchange = gensym("patcherattrchange");
    symbol* attr_modified = gensym("attr_modified");
    symbol* title = gensym("title");
    symbol* transparent = gensym("enabletransparentbgwithtitlebar");
    symbol* free = gensym("free");
    symbol* isplugdevice = gensym("isplugdevice");
    symbol* plugdevice = gensym("##plugdevice##");
    symbol* inspectorchange = gensym("inspectorchange");
    symbol* startdrag = gensym("startdrag");
    symbol* enddrag = gensym("enddrag");
    symbol* startmoveboxes = gensym("startmoveboxes");
    symbol* endmoveboxes = gensym("endmoveboxes");
    symbol* selectedboxes = gensym("selectedboxes");
    symbol* locked = gensym("locked");
    symbol* presentation = gensym("presentation");
    symbol* tinge = gensym("tinge");
    symbol* fadetinge = gensym("fadetinge");
    symbol* commandupdate = gensym("commandupdate");
    symbol* defaultvaluechanged = gensym("defaultvaluechanged");
    symbol* defaultupdatetransaction = gensym("defaultupdatetransaction");
};

const Words& words()
{
    // Built on the first call, so gensym is not run during static initialisation.
    static const Words w;
    return w;
}

// Views and the tinge objects they returned, kept while boxes move (main thread only).
std::vector<std::pair<object*, object*>> g_kept_tinges;

symbol* attr_name(void* attr)
{
    // The pointer comes from a notification, so it is checked to be live before its name is read.
    // Callers have to accept null.
    return attr && kiv::objects::live_object_usable(attr) ? static_cast<t_attr*>(attr)->name : nullptr;
}

bool is_view_of(t_jpatcher* p, void* o)
{
    return o && p->views && linklist_objptr2index(p->views, o) >= 0;
}

void from_itself(t_jpatcher* p, symbol* msg, void* data)
{
    // The two messages carry different data: patcherattrchange brings the attribute's name as a
    // symbol, attr_modified brings the attribute object, whose name attr_name reads.
    if (msg == words().patcherattrchange) {
        if (static_cast<symbol*>(data) == words().transparent)
            jpatcher_patchernotify(p, gensym("bgcolor"));
        jpatcher_redraw(p);
    } else if (msg == words().attr_modified) {
        symbol* name = attr_name(data);
        if (name == words().title) {
            if (object* first = jpatcher_getfirstview(p); first && zgetfn(first, words().commandupdate))
                object_method(first, words().commandupdate);
        } else if (auto changed = jpatcher_hooks()->style_attrchanged; changed && name) {
            changed(p, name);
        }
    }
}

void from_view(t_jpatcher* p, object* view, symbol* msg, void* data)
{
    // With a single view there is no other one to tinge.
    if (linklist_getsize(p->views) < 2 || msg == words().inspectorchange)
        return;
    if (msg == words().startdrag) {
        // While this is set, changes of selectedboxes are ignored below, so a drag does not tinge
        // the other views at every step. The end of the drag clears it and tinges once, with the
        // final selection.
        p->viewdragging = 1;
    } else if (msg == words().enddrag) {
        p->viewdragging = 0;
        tinge_other_views(p, view, false);
    } else if (msg == words().startmoveboxes) {
        tinge_other_views(p, view, true);
    } else if (msg == words().endmoveboxes) {
        fade_kept_tinges();
    } else if (msg == words().attr_modified && attr_name(data) == words().selectedboxes && !p->viewdragging) {
        tinge_other_views(p, view, false);
    }
}

}  // namespace

void tinge_other_views(t_jpatcher* p, object* from, bool keep)
{
    // Tinges kept from an earlier move are faded first; otherwise they would pile up in the list
    // beside the new ones.
    if (keep)
        fade_kept_tinges();
    t_atom_long ac = 0;
    atom* av = nullptr;
    object_attr_getvalueof(from, words().selectedboxes, &ac, &av);
    const t_atom_long mode = object_attr_getlong(from, words().presentation);
    for (t_atom_long i = 0, n = linklist_getsize(p->views); i < n; ++i) {
        auto view = static_cast<object*>(linklist_getindex(p->views, i));
        // Only unlocked views in the other mode are told. If from has presentation 0, an unlocked
        // view with presentation 1 gets the tinge and a second view with 0 does not.
        if (!view || view == from || object_attr_getlong(view, words().locked) ||
            object_attr_getlong(view, words().presentation) == mode)
            continue;
        atom rv;
        // Preset to a null object, so that a view which returns nothing leaves a defined value to
        // keep.
        atom_setobj(&rv, nullptr);
        object_method_typed(view, words().tinge, ac, av, &rv);
        if (keep)
            g_kept_tinges.emplace_back(view, static_cast<object*>(atom_getobj(&rv)));
    }
    // The attribute call allocated the atoms because av went in as null. They are shared by all
    // the views, so they are freed after the last one.
    sysmem_freeptr(av);
}

void fade_kept_tinges()
{
    std::vector<std::pair<object*, object*>> kept;
    // The shared list is emptied before anything is sent. If a view's answer keeps new tinges,
    // they go into the fresh list and this loop's iterators stay valid.
    kept.swap(g_kept_tinges);
    for (auto& [view, tinge] : kept) {
        // The view may have been closed between the start and the end of the move.
        if (!kiv::objects::live_object_usable(view))
            continue;
        atom a;
        atom_setobj(&a, tinge);
        object_method_typed(view, words().fadetinge, 1, &a, nullptr);
    }
}

}  // namespace kiv::patcher

extern "C" t_kiv_err jpatcher_notify(t_jpatcher* p, symbol*, symbol* msg, void* sender, void* data)
{
    using namespace kiv::patcher;
    if (!p || !msg)
        return 0;
    // Comes first, so the patcher's own messages never reach the branches below, which are about
    // other senders.
    if (sender == p) {
        from_itself(p, msg, data);
        return 0;
    }
    if (msg == words().defaultvaluechanged || msg == words().defaultupdatetransaction) {
        if (auto defaults = jpatcher_hooks()->defaults_notify)
            defaults(p, msg, sender, data);
        return 0;
    }
    if (msg == words().free) {
        // The pointer is dropped so that it does not dangle once the project is gone. Any other
        // sender that has an isplugdevice method makes the patcher drop its plugdevice entry.
        if (sender && sender == p->project)
            p->project = nullptr;
        else if (sender && zgetfn(static_cast<object*>(sender), words().isplugdevice))
            object_obex_chuck(p, words().plugdevice);
        return 0;
    }
    if (auto snapshots = jpatcher_hooks()->snapshot_notify)
        snapshots(p, msg, sender, data);
    // Only the pointer is looked up in the list, so an unknown sender is not read as a view. The
    // snapshot hook above has already run, whoever the sender is.
    if (is_view_of(p, sender))
        from_view(p, static_cast<object*>(sender), msg, data);
    return 0;
}
