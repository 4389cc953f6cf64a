// A drag over a patcher: entering, moving, leaving and the drop, with the drag kept as the
// patcher's "dropitem" while the drop runs.
#include <map>

#include "classes/method_call.h"
#include "dragdrop/drop_internal.h"
#include "kiv/attr.h"
#include "kiv/jpatcher_drop.h"
#include "kiv/jviews.h"
#include "kiv/jaccess.h"
#include "kiv/jbridges.h"
#include "kiv/object.h"
#include "kiv/strutil.h"
#include "kiv/symbol.h"

namespace kiv::editor::drop {
namespace {

// Runs a drag over a patcher from entry to drop, and keeps a map from each patcher to the drag
// being dropped on it. Asking for acceptance comes first, since entering and moving rely on the
// drag's action count. Real drops and insertdrag both end in run_drop, which adds the map entry,
// lets the drag run its action and removes the entry, so jpatcher_isindrop answers 1 just in
// between.
std::map<t_jpatcher*, t_jdrag*>& drops()
{
    static std::map<t_jpatcher*, t_jdrag*> m;
    return m;
}

// Kernel modifier bit of the Option (Alt) key.
constexpr long kOptionKey = 8;

void* word(t_atom_long v)
{
    return reinterpret_cast<void*>(v);
}

void drag_active(object* view, t_atom_long on)
{
    if (view)
        object_method(view, gensym("dragactive"), word(on));
}

t_atom_long acceptsdrag(t_jpatcher* p, t_jdrag* drag, object* view)
{
    return patcher_acceptsdrag(p, drag, view);
}

t_atom_long couldacceptdrag(t_jpatcher* p, t_jdrag* drag)
{
    return patcher_couldacceptdrag(p, drag);
}

void dragenter(t_jpatcher*, t_jdrag* drag, object* view)
{
    drag_active(view, jdrag_actioncount(drag) > 0 ? 1 : 0);
}

t_atom_long dragmove(t_jpatcher*, t_jdrag* drag, object* view, void*, t_atom_long, t_atom_long, t_atom_long* unlocked)
{
    // With actions on offer their number is the answer, and the view's lock is left alone.
    if (const t_atom_long n = jdrag_actioncount(drag))
        return n;
    // Holding Option over a locked view unlocks it. The result is still 0 for this move, but the
    // caller learns of the change through unlocked.
    if (view && patcherview_get_locked(view) && (jkeyboard_getcurrentmodifiers() & kOptionKey)) {
        object_attr_setlong(view, gensym("locked"), 0);
        drag_active(view, 1);
        if (unlocked)
            *unlocked = 1;
    }
    return 0;
}

void dragexit(t_jpatcher*, t_jdrag*, object* view)
{
    drag_active(view, 0);
}

// A handler (or the action menu's event loop) may close the view the drop came through.
bool has_view(t_jpatcher* p, object* view)
{
    // Pointers are merely compared, so view may already be freed when this is called.
    for (t_atom_long i = 0; object* v = jpatcher_getnthview(p, i); ++i)
        if (v == view)
            return true;
    return false;
}

void run_drop(t_jpatcher* p, t_jdrag* drag, object* view, double x, double y)
{
    drops()[p] = drag;
    // A handler may delete the patcher. The watcher is made before the drop because p can't be
    // asked afterwards.
    t_objectdeletionwatcher* watch = objectdeletionwatcher_new(p);
    jdrag_process_drop(drag, reinterpret_cast<object*>(p), view, gensym("dropaction"), nullptr, x, y);
    // p serves as a plain key here, so this works even if the patcher is gone.
    drops().erase(p);
    // Without a watcher the patcher's fate is unknown, so it counts as gone and is not touched.
    const bool gone = !watch || objectdeletionwatcher_wasobjectdeleted(watch);
    if (watch)
        object_free(watch);
    if (!gone && has_view(p, view))
        drag_active(view, 0);
}

void dragdrop(t_jpatcher* p, t_jdrag* drag, object* view, void*, t_atom_long x, t_atom_long y)
{
    run_drop(p, drag, view, static_cast<double>(x), static_cast<double>(y));
}

void dragfail(t_jpatcher*, t_jdrag*) {}

void insertdrag(t_jpatcher* p, t_jdrag* drag, object* view)
{
    if (!view || patcherview_get_locked(view))
        return;
    // Actions from an earlier offer are dropped first, so that the new ones don't add to them.
    jdrag_clearactions(drag);
    patcher_acceptsdrag(p, drag, view);
    t_rect r{};
    patcherview_get_rect(view, &r);
    // There is no mouse position, so the middle of the view is used: 300, 200 in a view of 600 by
    // 400.
    run_drop(p, drag, view, r.width / 2, r.height / 2);
}

t_atom_long isindrop(t_jpatcher* p, t_jdrag** drag)
{
    return jpatcher_isindrop(p, drag);
}

}  // namespace
}  // namespace kiv::editor::drop

extern "C" {

t_atom_long jpatcher_isindrop(t_jpatcher* p, t_jdrag** drag)
{
    auto& m = kiv::editor::drop::drops();
    // find is used because indexing would insert an entry, and every later query would then report
    // a drop.
    const auto it = m.find(p);
    if (drag)
        *drag = it == m.end() ? nullptr : it->second;
    return it == m.end() ? 0 : 1;
}

void jpatcher_register_drag(kivclass* c)
{
    using namespace kiv::editor::drop;
    using kiv::objects::as_method;
    if (!c)
        return;
    gensym("dropitem");
    class_addmethod(c, as_method(&acceptsdrag), "acceptsdrag", atomtype_cant, 0);
    class_addmethod(c, as_method(&couldacceptdrag), "couldacceptdrag", atomtype_cant, 0);
    class_addmethod(c, as_method(&dragenter), "dragenter", atomtype_cant, 0);
    class_addmethod(c, as_method(&dragmove), "dragmove", atomtype_cant, 0);
    class_addmethod(c, as_method(&dragexit), "dragexit", atomtype_cant, 0);
    class_addmethod(c, as_method(&dragdrop), "dragdrop", atomtype_cant, 0);
    class_addmethod(c, as_method(&dragfail), "dragfail", atomtype_cant, 0);
    class_addmethod(c, as_method(&insertdrag), "insertdrag", atomtype_cant, 0);
    class_addmethod(c, as_method(&isindrop), "isindrop", atomtype_cant, 0);
    add_drop_handlers(c);
    add_file_handlers(c);
}

}  // extern "C"
